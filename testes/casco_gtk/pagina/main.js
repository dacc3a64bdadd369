// Tells the core the first screen is drawn.
requestAnimationFrame(() => window.__ORVAN_PONTE__.invoke('tela_pronta', {}))
