// A stand-in for the bridge the native shell injects: the real one only
// exists inside the launcher's web view. `invoke(nome, args)` answers the
// commands; events reach the page through `emitir(evento, carga)`.
export function instalarPonte({ invoke } = {}) {
  const chamadas = []
  const canais = []
  const ouvintes = new Set()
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
    escutar(evento, aoChegar) {
      const o = { evento, aoChegar }
      ouvintes.add(o)
      return Promise.resolve(() => ouvintes.delete(o))
    },
  }
  const emitir = (evento, carga) => {
    for (const o of [...ouvintes]) if (o.evento === evento) o.aoChegar(carga)
  }
  return { chamadas, canais, ouvintes, emitir }
}

export function removerPonte() {
  if (globalThis.window) delete window.__ORVAN_PONTE__
}

// Lets every pending promise callback run.
export const rodarMicrotarefas = () => new Promise((r) => setImmediate(r))

// A command answer the test settles by hand.
export function adiada() {
  let resolver
  let rejeitar
  const promessa = new Promise((r, j) => {
    resolver = r
    rejeitar = j
  })
  return { promessa, resolver, rejeitar }
}

// The eight members of a portal error, all zero or false unless given.
export const falhaDoPortal = (membros = {}) => ({
  status: 0, segundos: 0, configuracao: false, navegador: false,
  cofre: false, local: false, contrato: false, pendente: false, ...membros,
})

// The log lines the page sent through the bridge.
export const linhas = (chamadas) =>
  chamadas.filter((c) => c.nome === 'registrar_da_tela').map((c) => c.args.texto)
