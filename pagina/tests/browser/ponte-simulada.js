// Runs in the page before its scripts, standing in for the bridge that the
// native shell injects (the real one only exists inside the launcher).
// The answers travel in the page address (?ponte=JSON), so one browser tab
// serves every case. Each answer: { ok: value } resolves, { falha: value }
// rejects, { segurar: value } waits until the test calls
// window.__soltar[name]() and then resolves with value. Every call is recorded with what the page looked like then.
export function instalarPonteSimulada() {
  const respostas = JSON.parse(new URLSearchParams(location.search).get('ponte') ?? '{}')
  const chamadas = []
  window.__chamadas = chamadas
  window.__soltar = {}
  const estadoDasFontes = () =>
    [...document.fonts].map((f) => `${f.family.replace(/"/g, '')} ${f.weight} ${f.status}`)
  window.__ORVAN_PONTE__ = {
    invoke(nome, args) {
      const logo = document.getElementById('logo')
      chamadas.push({
        nome,
        args: JSON.parse(JSON.stringify(args ?? {})),
        fontes: estadoDasFontes(),
        logoPronto: logo ? logo.complete && logo.naturalWidth > 0 : null,
        texto: document.body ? document.body.innerText : '',
      })
      const resposta = respostas[nome] ?? { ok: null }
      if ('segurar' in resposta) {
        return new Promise((resolver) => {
          window.__soltar[nome] = () => resolver(resposta.segurar)
        })
      }
      return 'falha' in resposta ? Promise.reject(resposta.falha) : Promise.resolve(resposta.ok)
    },
    canal() {
      return 0
    },
    escutar() {
      return Promise.resolve(() => {})
    },
  }
}
