// Runs in the page before its scripts, standing in for the bridge that the
// native shell injects (the real one only exists inside the launcher).
// The answers travel in the page address (?ponte=JSON), so one browser tab
// serves every case. Each answer: { ok: value } resolves, { falha: value }
// rejects, { segurar: value } waits until the test calls
// window.__soltar[name]() (or __soltar[name](other answer)) and then settles;
// a list of answers is used one per call, the last one repeating.
// Channels and events are driven from the test: window.__enviar(n, index,
// message) and window.__emitir(event, payload).
// Every call is recorded with what the page looked like then.
export function instalarPonteSimulada() {
  const respostas = JSON.parse(new URLSearchParams(location.search).get('ponte') ?? '{}')
  const chamadas = []
  const usadas = {}
  const canais = []
  const ouvintes = []
  window.__chamadas = chamadas
  window.__soltar = {}
  window.__enviar = (n, indice, mensagem) => canais[n](indice, mensagem)
  window.__emitir = (evento, carga) => {
    for (const o of [...ouvintes]) if (o.evento === evento) o.aoChegar(carga)
  }
  window.__ouvintes = ouvintes
  const estadoDasFontes = () =>
    [...document.fonts].map((f) => `${f.family.replace(/"/g, '')} ${f.weight} ${f.status}`)
  const coluna = () => document.querySelector('.coluna .conteudo')
  const assentar = (r) => ('falha' in r ? Promise.reject(r.falha) : Promise.resolve(r.ok))
  window.__ORVAN_PONTE__ = {
    invoke(nome, args) {
      const logo = document.getElementById('logo')
      chamadas.push({
        nome,
        args: JSON.parse(JSON.stringify(args ?? {})),
        fontes: estadoDasFontes(),
        logoPronto: logo ? logo.complete && logo.naturalWidth > 0 : null,
        texto: coluna() ? coluna().innerText : document.body ? document.body.innerText : '',
      })
      let resposta = respostas[nome] ?? { ok: null }
      if (Array.isArray(resposta)) {
        const i = usadas[nome] ?? 0
        usadas[nome] = i + 1
        resposta = resposta[Math.min(i, resposta.length - 1)]
      }
      if ('segurar' in resposta) {
        return new Promise((resolver) => {
          window.__soltar[nome] = (outra) => resolver(assentar(outra ?? { ok: resposta.segurar }))
        })
      }
      return assentar(resposta)
    },
    canal(aoChegar) {
      canais.push(aoChegar)
      return canais.length - 1
    },
    escutar(evento, aoChegar) {
      const o = { evento, aoChegar }
      ouvintes.push(o)
      return Promise.resolve(() => {
        const i = ouvintes.indexOf(o)
        if (i >= 0) ouvintes.splice(i, 1)
      })
    },
  }
}
