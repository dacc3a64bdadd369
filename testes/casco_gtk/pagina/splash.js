// Shows the splash as soon as it has painted.
requestAnimationFrame(() => window.__ORVAN_PONTE__.invoke('splash_pronto', {}))
