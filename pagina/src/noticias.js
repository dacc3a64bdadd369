// The news panel's state: the server line, the news and how dates read.

import { reactive } from 'vue'
import { invocar } from './quadro.js'

export const INTERVALO_DO_ESTADO_MS = 45_000

// "2026-03-07" -> "07 Mar 2026" with the month names of `meses` (twelve
// words separated by spaces); anything else stays as it came.
export function formatarData(data, meses) {
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(typeof data === 'string' ? data : '')
  const nomes = meses.split(' ')
  const mes = m ? Number(m[2]) : 0
  if (!m || mes < 1 || mes > 12 || !nomes[mes - 1]) return data
  return `${m[3]} ${nomes[mes - 1]} ${m[1]}`
}

// The news box is at most 300 px tall and a list row 17 px (the styles of
// Noticias.vue): no more rows than this can ever show, so no more are drawn,
// however many posts the portal sends.
export const SEGUINTES_QUE_CABEM = Math.ceil(300 / 17)

// The posts after the highlight that the box can show.
export function seguintesQueCabem(noticias) {
  const todas = noticias?.seguintes
  return Array.isArray(todas) ? todas.slice(0, SEGUINTES_QUE_CABEM) : []
}

// Starts the panel's requests; `relogio` and `documento` are injectable for
// tests. Returns the state and a function that stops everything.
export function criarNoticias({ relogio = globalThis, documento = globalThis.document } = {}) {
  const s = reactive({ players: null, fase: null, noticias: null, falhou: false })
  let pedido = 0
  let temporizador = null

  async function buscarEstado() {
    try {
      const e = await invocar('estado')
      s.players = typeof e?.players === 'number' ? e.players : null
      s.fase = typeof e?.fase === 'string' && e.fase !== '' ? e.fase : null
    } catch {
      s.players = null
      s.fase = null
    }
  }

  async function buscarNoticias() {
    const meu = ++pedido
    try {
      const n = await invocar('noticias')
      if (meu !== pedido) return
      s.noticias = n
      s.falhou = false
    } catch {
      if (meu === pedido) s.falhou = true
    }
  }

  const visivel = () => !documento || documento.visibilityState !== 'hidden'

  function programar() {
    relogio.clearInterval(temporizador)
    temporizador = relogio.setInterval(() => {
      if (visivel()) buscarEstado()
    }, INTERVALO_DO_ESTADO_MS)
  }

  function aoMudarVisibilidade() {
    if (!visivel()) return
    buscarEstado()
    programar()
  }

  function buscarTudo() {
    buscarEstado()
    buscarNoticias()
  }

  buscarTudo()
  programar()
  documento?.addEventListener('visibilitychange', aoMudarVisibilidade)

  return {
    estado: s,
    buscarTudo,
    parar() {
      relogio.clearInterval(temporizador)
      documento?.removeEventListener('visibilitychange', aoMudarVisibilidade)
    },
  }
}
