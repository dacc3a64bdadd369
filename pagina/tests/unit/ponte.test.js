import { afterEach, describe, expect, it, vi } from 'vitest'
import { Canal, descreverErro, esperarPintura, invocar, registrarErro } from '../../src/quadro.js'
import { instalarPonte, removerPonte } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

const silenciarConsole = () => vi.spyOn(console, 'error').mockImplementation(() => {})

describe('invocar', () => {
  it('passes the command name and an empty object by default', async () => {
    const { chamadas } = instalarPonte({ invoke: () => Promise.resolve('es') })
    await expect(invocar('idioma_da_tela')).resolves.toBe('es')
    expect(chamadas).toEqual([{ nome: 'idioma_da_tela', args: {} }])
  })

  it('rejects with exactly what the bridge rejected with', async () => {
    const falha = { status: 401, segundos: 0 }
    instalarPonte({ invoke: () => Promise.reject(falha) })
    await expect(invocar('entrar', { email: 'a', senha: 'b' })).rejects.toBe(falha)
  })

  it('rejects with a text when the bridge is missing or throws', async () => {
    removerPonte()
    await expect(invocar('sessao')).rejects.toEqual(expect.any(String))
    instalarPonte({ invoke: () => { throw 'sem comando' } })
    await expect(invocar('sessao')).rejects.toBe('sem comando')
  })
})

describe('log bridge', () => {
  const circular = {}
  circular.eu = circular

  it.each([
    ['an exception', new TypeError('x is null'), 'msg TypeError: x is null'],
    ['a text', 'command sessao not found', 'msg command sessao not found'],
    ['an object', { status: 0, cofre: true }, 'msg {"status":0,"cofre":true}'],
    ['null', null, 'msg null'],
    ['undefined given', undefined, 'msg undefined'],
    ['a circular object', circular, 'msg [object Object]'],
    ['a BigInt', 10n, 'msg 10'],
  ])('describes %s', async (_, erro, texto) => {
    silenciarConsole()
    const { chamadas } = instalarPonte()
    registrarErro('msg', erro)
    expect(chamadas).toEqual([{ nome: 'registrar_da_tela', args: { texto } }])
  })

  it('sends the message alone when no error is given, and writes both to the console', () => {
    const console = silenciarConsole()
    const { chamadas } = instalarPonte()
    registrarErro('[abertura] sozinho')
    expect(chamadas[0].args).toEqual({ texto: '[abertura] sozinho' })
    const erro = new Error('boom')
    registrarErro('[x] com erro:', erro)
    expect(console).toHaveBeenLastCalledWith('[x] com erro:', erro)
  })

  it('never fails when the log command fails or the bridge is missing', async () => {
    silenciarConsole()
    const rejeicoes = []
    const ouvir = (r) => rejeicoes.push(r)
    process.on('unhandledRejection', ouvir)
    try {
      instalarPonte({ invoke: () => Promise.reject('sem registro') })
      expect(() => registrarErro('a', 1)).not.toThrow()
      removerPonte()
      expect(() => registrarErro('b', 2)).not.toThrow()
      await new Promise((r) => setImmediate(r))
      expect(rejeicoes).toEqual([])
    } finally {
      process.off('unhandledRejection', ouvir)
    }
  })

  it('describes an error whose toString throws without failing', () => {
    const hostil = { toJSON() { throw new Error('no') }, toString() { throw new Error('no') } }
    expect(descreverErro(hostil)).toBe('[object Object]')
  })
})

describe('Canal', () => {
  it('travels as "__CHANNEL__:" and its number', () => {
    instalarPonte()
    const canal = new Canal(() => {})
    expect(JSON.stringify({ canal })).toBe(`{"canal":"__CHANNEL__:${canal.id}"}`)
    expect(canal.id).toBe(7)
  })

  it('hands messages over in the order sent, holding early ones', () => {
    const { canais } = instalarPonte()
    const recebidas = []
    new Canal((m) => recebidas.push(m))
    const entregar = canais[0]
    entregar(2, 'c')
    entregar(3, 'd')
    expect(recebidas).toEqual([])
    entregar(0, 'a')
    expect(recebidas).toEqual(['a'])
    entregar(0, 'a de novo')
    entregar(1, 'b')
    expect(recebidas).toEqual(['a', 'b', 'c', 'd'])
    entregar(5, 'f')
    entregar(4, 'e')
    expect(recebidas).toEqual(['a', 'b', 'c', 'd', 'e', 'f'])
  })

  it('keeps delivering after a handler failure, logging it', () => {
    silenciarConsole()
    const { canais, chamadas } = instalarPonte()
    const recebidas = []
    new Canal((m) => {
      if (m === 'ruim') throw new Error('quebrou')
      recebidas.push(m)
    })
    canais[0](1, 'depois')
    canais[0](0, 'ruim')
    expect(recebidas).toEqual(['depois'])
    expect(chamadas.map((c) => c.nome)).toEqual(['registrar_da_tela'])
  })

  it('exists without a bridge', () => {
    removerPonte()
    expect(JSON.stringify(new Canal(() => {}))).toBe('"__CHANNEL__:-1"')
  })
})

describe('esperarPintura', () => {
  it('resolves after two animation frames', async () => {
    const quadros = []
    vi.stubGlobal('requestAnimationFrame', (f) => quadros.push(f))
    let pronta = false
    const espera = esperarPintura().then(() => { pronta = true })
    quadros.shift()()
    await Promise.resolve()
    expect(pronta).toBe(false)
    quadros.shift()()
    await espera
    expect(pronta).toBe(true)
    vi.unstubAllGlobals()
  })

  it('resolves after 100 ms when no frame comes', async () => {
    vi.useFakeTimers()
    vi.stubGlobal('requestAnimationFrame', () => {})
    let pronta = false
    const espera = esperarPintura().then(() => { pronta = true })
    await vi.advanceTimersByTimeAsync(99)
    expect(pronta).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    await espera
    expect(pronta).toBe(true)
    vi.unstubAllGlobals()
  })

  it('resolves at once in a hidden document, which gets no frames', async () => {
    vi.useFakeTimers()
    vi.stubGlobal('requestAnimationFrame', () => {})
    vi.stubGlobal('document', { visibilityState: 'hidden' })
    let pronta = false
    esperarPintura().then(() => { pronta = true })
    await vi.advanceTimersByTimeAsync(0)
    expect(pronta).toBe(true)
    vi.unstubAllGlobals()
  })
})
