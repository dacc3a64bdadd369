import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  INTERVALO_DO_ESTADO_MS,
  SEGUINTES_QUE_CABEM,
  criarNoticias,
  formatarData,
  seguintesQueCabem,
} from '../../src/noticias.js'
import { adiada, instalarPonte, removerPonte, rodarMicrotarefas } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.useRealTimers()
})

const MESES = 'Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec'

it.each([
  ['2026-03-07', '07 Mar 2026'],
  ['2026-12-31', '31 Dec 2026'],
  ['2026-13-01', '2026-13-01'],
  ['07/03/2026', '07/03/2026'],
  ['', ''],
])('date %j reads %j', (data, texto) => {
  expect(formatarData(data, MESES)).toBe(texto)
})

// A document whose visibility the test switches.
function documentoFalso() {
  const ouvintes = new Set()
  return {
    visibilityState: 'visible',
    addEventListener: (_, f) => ouvintes.add(f),
    removeEventListener: (_, f) => ouvintes.delete(f),
    mudar(estado) {
      this.visibilityState = estado
      for (const f of ouvintes) f()
    },
    ouvintes,
  }
}

describe('the news panel', () => {
  it('asks the server state every 45 s while visible, none while hidden, once on showing again', async () => {
    vi.useFakeTimers()
    const { chamadas } = instalarPonte({ invoke: () => Promise.resolve({ players: 3, fase: '' }) })
    const documento = documentoFalso()
    const painel = criarNoticias({ documento })
    const estados = () => chamadas.filter((c) => c.nome === 'estado').length
    expect(chamadas.map((c) => c.nome)).toEqual(['estado', 'noticias'])
    await vi.advanceTimersByTimeAsync(INTERVALO_DO_ESTADO_MS)
    expect(estados()).toBe(2)
    documento.mudar('hidden')
    await vi.advanceTimersByTimeAsync(10 * 60_000)
    expect(estados()).toBe(2)
    documento.mudar('visible')
    expect(estados()).toBe(3)
    expect(painel.estado).toMatchObject({ players: 3, fase: null })
    painel.parar()
    await vi.advanceTimersByTimeAsync(INTERVALO_DO_ESTADO_MS * 3)
    expect(estados()).toBe(3)
    expect(documento.ouvintes.size).toBe(0)
  })

  it('uses only the latest news answer and keeps what it showed on failure', async () => {
    const respostas = [adiada(), adiada(), adiada()]
    let n = 0
    instalarPonte({ invoke: (nome) => (nome === 'noticias' ? respostas[n++].promessa : Promise.reject('x')) })
    const painel = criarNoticias({ documento: documentoFalso(), relogio: { setInterval: () => 0, clearInterval: () => {} } })
    painel.buscarTudo()
    respostas[1].resolver({ destaque: null, seguintes: [] })
    respostas[0].resolver({ destaque: { titulo: 'velha' }, seguintes: [] })
    await rodarMicrotarefas()
    expect(painel.estado.noticias).toEqual({ destaque: null, seguintes: [] })
    expect(painel.estado).toMatchObject({ players: null, fase: null })
    painel.buscarTudo()
    respostas[2].rejeitar('down')
    await rodarMicrotarefas()
    expect(painel.estado.falhou).toBe(true)
    expect(painel.estado.noticias).toEqual({ destaque: null, seguintes: [] })
    painel.parar()
  })
})

it('keeps of the following posts only those the box can show', () => {
  const post = (i) => ({ data: '2026-01-01', titulo: `post ${i}` })
  const muitas = Array.from({ length: 10_000 }, (_, i) => post(i))
  const cabem = seguintesQueCabem({ destaque: post(-1), seguintes: muitas })
  expect(cabem).toHaveLength(SEGUINTES_QUE_CABEM)
  expect(cabem).toEqual(muitas.slice(0, SEGUINTES_QUE_CABEM))
  expect(seguintesQueCabem({ destaque: post(-1), seguintes: muitas.slice(0, 2) })).toEqual(muitas.slice(0, 2))
  expect(seguintesQueCabem(null)).toEqual([])
})
