// A stand-in for the bridge the native shell injects: the real one only
// exists inside the launcher's web view.
export function instalarPonte({ invoke } = {}) {
  const chamadas = []
  const canais = []
  globalThis.window = globalThis.window ?? {}
  window.__ORVAN_PONTE__ = {
    invoke(nome, args) {
      chamadas.push({ nome, args })
      return invoke ? invoke(nome, args) : Promise.resolve(null)
    },
    canal(aoChegar) {
      canais.push(aoChegar)
      return canais.length + 6
    },
    escutar() {
      return Promise.resolve(() => {})
    },
  }
  return { chamadas, canais }
}

export function removerPonte() {
  if (globalThis.window) delete window.__ORVAN_PONTE__
}
