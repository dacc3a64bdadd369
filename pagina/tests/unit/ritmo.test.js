import { describe, expect, it } from 'vitest'
import {
  ANUNCIO_MS, Anunciador, Medidor, textoDaVelocidade, textoDoRestante, textoDoRitmo,
} from '../../src/ritmo.js'

const MIB = 1_048_576
const baixando = (bytes, total = 100 * MIB) => ({ estado: 'baixando', bytes, total })

// Feeds [ms, state] pairs (a number stands for baixando with that many
// bytes) and reads the measure at `em` (default: the last message's time).
function medir(mensagens, em) {
  const m = new Medidor()
  for (const [t, f] of mensagens) m.registrar(typeof f === 'number' ? baixando(f) : f, t)
  return m.ler(em ?? mensagens.at(-1)[0])
}

// A steady transfer: `porSegundo` bytes a second, one message every `passo`
// ms from `de` to `ate`, starting at `base` bytes.
function constante(porSegundo, { de = 0, ate = 6000, passo = 100, base = 0 } = {}) {
  const r = []
  for (let t = de; t <= ate; t += passo) r.push([t, Math.round(base + ((t - de) * porSegundo) / 1000)])
  return r
}

const JUMP = [...constante(MIB, { ate: 3000 }), ...constante(MIB, { de: 3100, base: 53 * MIB })]

describe('speed and time left', () => {
  // name, messages, speed, time left (null: none shown)
  it.each([
    ['a steady 2 MiB/s', constante(2 * MIB), 2 * MIB, 44],
    // Messages held and delivered ten at a time: the same bytes, clumped
    // times; the average over the window does not care.
    ['bursts of ten messages at once', constante(2 * MIB).map(([t, b]) => [Math.ceil(t / 1000) * 1000, b]), 2 * MIB, 44],
    // 0, then the 60 MiB already on disk plus the first piece: that
    // increment only moves the baseline.
    ['a resume reporting its present bytes at once', [[0, 0], ...constante(MIB, { de: 300, ate: 2500, base: 60 * MIB })], MIB, 37.8],
    // Mid-way, one message jumps 50 MiB: measuring restarts from it.
    ['a jump in the middle of a transfer', JUMP, MIB, 44.1],
    // A late message carrying two seconds of real transfer is no jump.
    ['one late message of two seconds', [...constante(MIB, { ate: 3000 }), ...constante(MIB, { de: 5000, base: 5 * MIB })], MIB, 94],
    ['a total of 0', constante(MIB).map(([t, b]) => [t, baixando(b, 0)]), MIB, null],
    ['the total reached', constante(MIB, { ate: 5000 }).map(([t, b]) => [t, baixando(b, 5 * MIB)]), MIB, null],
    ['the launcher downloading', constante(MIB, { ate: 3000 }).map(([t, b]) => [t, { estado: 'atualizando_launcher', bytes: b, total: 20 * MIB }]),
      MIB, 17],
  ])('%s', (_, mensagens, velocidade, restante) => {
    const r = medir(mensagens)
    expect(r).not.toBeNull()
    expect(r.bytesPorSegundo / velocidade).toBeCloseTo(1, 1)
    if (restante === null) expect(r.segundosRestantes).toBeNull()
    else expect(r.segundosRestantes).toBeCloseTo(restante, 0)
  })

  it('after a jump shows nothing until the new samples are enough', () => {
    expect(medir(JUMP.filter(([t]) => t <= 3000))).not.toBeNull()
    expect(medir(JUMP.filter(([t]) => t <= 4000))).toBeNull()
  })

  it.each([
    ['no message yet', [], 0],
    ['only the start and one piece', [[0, 0], [100, 1000]], 100],
    ['three pieces in half a second', [[0, 0], [100, 10], [200, 20], [300, 30], [400, 40]], 400],
    ['every message in one burst', Array.from({ length: 50 }, (_, i) => [1000, i * 1000]), 1000],
    ['bytes that never move', Array.from({ length: 50 }, (_, i) => [i * 100, 5000]), 4900],
    ['a checking state', [[0, { estado: 'verificando' }]], 0],
    ['a final state after a download', [...constante(MIB), [6100, { estado: 'atualizado', versao: '1.1.0' }]], 6100],
  ])('nothing to show with %s', (_, mensagens, em) => {
    const m = new Medidor()
    for (const [t, f] of mensagens) m.registrar(typeof f === 'number' ? baixando(f) : f, t)
    expect(m.ler(em)).toBeNull()
  })

  it('hides when the channel stalls, and needs fresh samples after it', () => {
    const m = new Medidor()
    for (const [t, b] of constante(MIB)) m.registrar(baixando(b), t)
    expect(m.ler(6000 + 3900)).not.toBeNull()
    expect(m.ler(6000 + 4100)).toBeNull()
    // Progress again 20 s later: the pause is not the pace, and one or two
    // messages are not enough.
    m.registrar(baixando(7 * MIB), 26_000)
    m.registrar(baixando(7 * MIB + 100_000), 26_100)
    expect(m.ler(26_100)).toBeNull()
    for (const [t, b] of constante(3 * MIB, { de: 26_200, ate: 29_000, base: 7 * MIB + 200_000 })) m.registrar(baixando(b), t)
    expect(m.ler(29_000).bytesPorSegundo / (3 * MIB)).toBeCloseTo(1, 1)
  })

  it('starts over when the bytes go back (the server sent the whole file again) or another download begins', () => {
    const m = new Medidor()
    for (const [t, b] of constante(5 * MIB, { ate: 3000 })) m.registrar(baixando(b), t)
    m.registrar(baixando(0), 3100)
    expect(m.ler(3100)).toBeNull()
    for (const [t, b] of constante(MIB, { de: 3200, ate: 7000 })) m.registrar(baixando(b), t)
    expect(m.ler(7000).bytesPorSegundo / MIB).toBeCloseTo(1, 1)
    m.registrar({ estado: 'atualizando_launcher', bytes: 4 * MIB, total: 100 * MIB }, 7100)
    expect(m.ler(7100)).toBeNull()
  })

  it('follows a change of pace within the window', () => {
    const mensagens = [...constante(4 * MIB, { ate: 5000 }), ...constante(MIB, { de: 5100, ate: 10_100, base: 20 * MIB })]
    expect(medir(mensagens.filter(([t]) => t <= 5000)).bytesPorSegundo / (4 * MIB)).toBeCloseTo(1, 1)
    expect(medir(mensagens).bytesPorSegundo / MIB).toBeCloseTo(1, 1)
  })
})

describe('speed and time as text', () => {
  it.each([
    ['pt', 2.44 * MIB, '2,4 MB/s'],
    ['en', 2.44 * MIB, '2.4 MB/s'],
    ['es', 2.44 * MIB, '2,4 MB/s'],
    ['pt', 12.6 * MIB, '13 MB/s'],
    ['en', 1500 * MIB, '1500 MB/s'],
    ['es', 850 * 1024, '850 KB/s'],
    ['pt', 0.4 * 1024, '0,4 KB/s'],
    ['en', 1023.9 * 1024, '1.0 MB/s'],
  ])('%s %d B/s is %s', (idioma, bps, texto) => {
    expect(textoDaVelocidade(idioma, bps)).toBe(texto)
  })

  it.each([
    ['en', 0.2, '~5 s left'],
    ['pt', 41, 'faltam ~45 s'],
    ['es', 56, 'quedan ~1 min'],
    ['en', 125, '~2 min left'],
    ['pt', 89 * 60, 'faltam ~89 min'],
    ['es', 2.4 * 3600, 'quedan ~2 h'],
  ])('%s %d s is %s', (idioma, segundos, texto) => {
    expect(textoDoRestante(idioma, segundos)).toBe(texto)
  })

  it.each([
    ['pt', { bytesPorSegundo: 1.5 * MIB, segundosRestantes: 118 }, '1,5 MB/s · faltam ~2 min'],
    ['en', { bytesPorSegundo: 300 * 1024, segundosRestantes: null }, '300 KB/s'],
    ['es', null, ''],
  ])('%s line %j', (idioma, ritmo, texto) => {
    expect(textoDoRitmo(idioma, ritmo)).toBe(texto)
  })
})

describe('the band announced to assistive technology', () => {
  it('takes a new state at once and a download\'s progress at most every 10 s', () => {
    const a = new Anunciador()
    const b = (bytes) => baixando(bytes)
    const passos = [
      [0, { estado: 'verificando' }, 'Checking', 'Checking'],
      [300, b(0), '0 of 100', '0 of 100'],
      [1300, b(1), '1 of 100', '0 of 100'],
      [9000, b(8), '8 of 100 · 1 MB/s', '0 of 100'],
      // The band's own tick, with no message: the held text goes out.
      [10_300, b(8), '8 of 100 · 1 MB/s', '8 of 100 · 1 MB/s'],
      [12_000, b(10), '10 of 100 · 1 MB/s', '8 of 100 · 1 MB/s'],
      [20_299, b(18), '18 of 100', '8 of 100 · 1 MB/s'],
      [20_300, b(18), '18 of 100', '18 of 100'],
      // The launcher's download is a new state; a final state is heard at once.
      [21_000, { estado: 'atualizando_launcher', bytes: 0, total: 9 }, 'Launcher', 'Launcher'],
      [22_000, { estado: 'atualizado', versao: '1' }, 'Up to date', 'Up to date'],
      [23_000, { estado: 'atualizado', versao: '1' }, 'Em dia', 'Em dia'],
    ]
    for (const [agora, faixa, texto, ouvido] of passos) expect(a.anunciar(faixa, texto, agora), `${agora} ms`).toBe(ouvido)
    expect(ANUNCIO_MS).toBe(10_000)
  })
})
