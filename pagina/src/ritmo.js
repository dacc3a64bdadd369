// Download speed and time left for the update band, measured from the
// sequence of progress states the core sends and the page's own clock.
// The clock is a value passed in (milliseconds), so the rules below can be
// exercised without real time.

import { atributoLang, traduzir } from './quadro.js'

// Speed is the average over the last few seconds of page time.
export const JANELA_MS = 5000
// No progress for this long: the channel has stalled and an old speed
// would be a lie.
export const PARADA_MS = 4000
// Enough samples to show anything: this many increments spanning this long.
const MIN_INCREMENTOS = 3
const MIN_INTERVALO_MS = 1500
// One increment this many times larger than the pace so far is no transfer
// but bytes reported at once (a resumed download's present part).
const FATOR_DE_SALTO = 10

const PROGRESSO = new Set(['baixando', 'atualizando_launcher'])

export function emProgresso(faixa) {
  return PROGRESSO.has(faixa?.estado)
}

function mediana(valores) {
  const v = [...valores].sort((a, b) => a - b)
  const m = v.length >> 1
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2
}

export class Medidor {
  #chave = null // which download: state and total
  #amostras = [] // { t, bytes }, oldest first, the first being the baseline
  #contarPrimeiro = false
  #total = 0
  #ultimoProgresso = -Infinity

  // Takes one state as it arrived at `agora`.
  registrar(faixa, agora) {
    if (!emProgresso(faixa) || !Number.isFinite(faixa.bytes)) {
      this.#recomecar(null)
      return
    }
    const chave = `${faixa.estado}:${faixa.total}`
    const ultima = this.#amostras.at(-1)
    if (chave !== this.#chave || !ultima || faixa.bytes < ultima.bytes) {
      // Another download, or this one started over from an earlier byte.
      this.#recomecar(chave)
      this.#total = faixa.total
      this.#base(faixa.bytes, agora)
      return
    }
    if (faixa.bytes === ultima.bytes) return
    if (agora - this.#ultimoProgresso > PARADA_MS) {
      // Measured afresh after a stall: the pause is not the link's pace.
      this.#base(faixa.bytes, agora)
      return
    }
    if (!this.#contarPrimeiro) {
      // The first increment holds the request's set-up time and, for a
      // resumed file, the bytes that were already there: it only moves
      // the baseline.
      this.#contarPrimeiro = true
      this.#base(faixa.bytes, agora)
      return
    }
    if (this.#salto(faixa.bytes - ultima.bytes, agora - ultima.t, agora)) {
      this.#base(faixa.bytes, agora)
      return
    }
    this.#amostras.push({ t: agora, bytes: faixa.bytes })
    this.#ultimoProgresso = agora
    this.#podar(agora)
  }

  // { bytesPorSegundo, segundosRestantes } at `agora`, or null while there is
  // nothing trustworthy to show. segundosRestantes is null when the total is
  // unknown (0) or already reached.
  ler(agora) {
    // The window ends at the last message: between messages the speed
    // holds until the stall rule hides it.
    if (this.#amostras.length === 0 || agora - this.#ultimoProgresso > PARADA_MS) return null
    const primeira = this.#amostras[0]
    const ultima = this.#amostras.at(-1)
    const intervalo = ultima.t - primeira.t
    if (this.#amostras.length - 1 < MIN_INCREMENTOS || intervalo < MIN_INTERVALO_MS) return null
    const bytesPorSegundo = ((ultima.bytes - primeira.bytes) * 1000) / intervalo
    if (!(bytesPorSegundo > 0)) return null
    const faltam = this.#total - ultima.bytes
    return { bytesPorSegundo, segundosRestantes: this.#total > 0 && faltam > 0 ? faltam / bytesPorSegundo : null }
  }

  #recomecar(chave) {
    this.#chave = chave
    this.#amostras = []
    this.#contarPrimeiro = false
    this.#ultimoProgresso = -Infinity
  }

  #base(bytes, agora) {
    this.#amostras = [{ t: agora, bytes }]
    this.#ultimoProgresso = agora
  }

  // Compared with the increments already in the window and with what the
  // window's pace would move in the same time (a late message may carry a
  // long stretch of real transfer).
  #salto(incremento, decorrido, agora) {
    this.#podar(agora)
    const a = this.#amostras
    if (a.length - 1 < MIN_INCREMENTOS) return false
    const incrementos = a.slice(1).map((x, i) => x.bytes - a[i].bytes)
    const intervalo = a.at(-1).t - a[0].t
    const ritmo = intervalo > 0 ? (a.at(-1).bytes - a[0].bytes) / intervalo : 0
    return incremento > FATOR_DE_SALTO * Math.max(mediana(incrementos), ritmo * decorrido)
  }

  // Keeps the samples of the window plus the last one before it, so the
  // average covers the whole window.
  #podar(agora) {
    const inicio = agora - JANELA_MS
    let i = 0
    while (i + 1 < this.#amostras.length && this.#amostras[i + 1].t <= inicio) i += 1
    if (i > 0) this.#amostras = this.#amostras.slice(i)
  }
}

const MIB = 1_048_576
const KIB = 1024

// One decimal below 10, none from 10 up, in the language's digits.
function numero(idioma, valor) {
  const casas = valor < 9.95 ? 1 : 0
  return new Intl.NumberFormat(atributoLang(idioma), {
    minimumFractionDigits: casas, maximumFractionDigits: casas, useGrouping: false,
  }).format(valor)
}

export function textoDaVelocidade(idioma, bytesPorSegundo) {
  if (bytesPorSegundo >= MIB * 0.995) return traduzir(idioma, 'faixa.mbPorSegundo', { valor: numero(idioma, bytesPorSegundo / MIB) })
  return traduzir(idioma, 'faixa.kbPorSegundo', { valor: numero(idioma, bytesPorSegundo / KIB) })
}

// Rounded so the text does not flicker: 5 s steps under a minute, whole
// minutes under an hour and a half, whole hours beyond.
export function textoDoRestante(idioma, segundos) {
  const cinco = Math.max(5, Math.ceil(segundos / 5) * 5)
  if (cinco < 60) return traduzir(idioma, 'faixa.faltamSegundos', { segundos: cinco })
  const minutos = Math.max(1, Math.round(segundos / 60))
  if (minutos < 90) return traduzir(idioma, 'faixa.faltamMinutos', { minutos })
  return traduzir(idioma, 'faixa.faltamHoras', { horas: Math.round(segundos / 3600) })
}

// The line under the band's text: speed, and the time left when known.
export function textoDoRitmo(idioma, ritmo) {
  if (!ritmo) return ''
  const velocidade = textoDaVelocidade(idioma, ritmo.bytesPorSegundo)
  if (ritmo.segundosRestantes == null) return velocidade
  return traduzir(idioma, 'faixa.ritmo', { velocidade, restante: textoDoRestante(idioma, ritmo.segundosRestantes) })
}

// The band's live region: a new state is announced at once, the progress of
// one download at most every ANUNCIO_MS.
export const ANUNCIO_MS = 10_000

export class Anunciador {
  #texto = ''
  #estado = null
  #quando = -Infinity

  // The text the live region holds at `agora`, given the band's text then.
  anunciar(faixa, texto, agora) {
    const estado = faixa?.estado ?? null
    const progresso = emProgresso(faixa)
    const novo = estado !== this.#estado || !progresso
    if (texto !== this.#texto && (novo || agora - this.#quando >= ANUNCIO_MS)) {
      this.#texto = texto
      this.#quando = agora
    }
    this.#estado = estado
    return this.#texto
  }
}
