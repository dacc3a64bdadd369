import { afterEach, describe, expect, it, vi } from 'vitest'
import { criarConta, mensagemDeSaida } from '../../src/conta.js'
import { adiada, falhaDoPortal, instalarPonte, removerPonte, rodarMicrotarefas } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
})

const CONTA = { email: 'ana@example.com', short: 'ana@…', pending: true, passwordInvalidated: false, naoGuardada: false }

it.each([
  [0, null],
  [null, ['conta.fechouComErro']],
  [255, ['conta.fechouComCodigo', { codigo: '255' }]],
  [65535, ['conta.fechouComCodigo', { codigo: '65535' }]],
  [70000, ['conta.fechouComCodigo', { codigo: '0x00011170' }]],
  [-1073741819, ['conta.fechouComCodigo', { codigo: '0xC0000005' }]],
])('the game exiting with %s shows %j', (codigo, mensagem) => {
  expect(mensagemDeSaida(codigo)).toEqual(mensagem)
})

function tela(responder) {
  const ponte = instalarPonte({ invoke: responder })
  const aoSair = vi.fn()
  const aoFechar = vi.fn()
  const t = criarConta(CONTA, { aoSair, aoFechar })
  return { ...ponte, t, s: t.estado, aoSair, aoFechar }
}

describe('play', () => {
  it('the game ending before jogar answers leaves it closed, with the exit message and a language fetch', async () => {
    const jogar = adiada()
    const { t, s, emitir, aoFechar } = tela((nome) => (nome === 'jogar' ? jogar.promessa : Promise.resolve(false)))
    await rodarMicrotarefas()
    const pedido = t.jogar()
    emitir('jogo-fechou', { codigo: 1 })
    jogar.resolver('com_bilhete')
    await pedido
    expect([s.jogoAberto, s.abrindo]).toEqual([false, false])
    expect(s.saida).toEqual(['conta.fechouComCodigo', { codigo: '1' }])
    expect(aoFechar).toHaveBeenCalledOnce()
  })

  it.each([
    ['sem_bilhete', () => Promise.resolve('sem_bilhete'), { jogoAberto: true, semLogin: true, erroDoJogo: null }],
    ['ja_aberto', () => Promise.reject({ jogo: 'ja_aberto' }), { jogoAberto: true, semLogin: false, erroDoJogo: null }],
    ['exe_alterado', () => Promise.reject({ jogo: 'exe_alterado' }), { jogoAberto: false, erroDoJogo: ['conta.exeAlterado'] }],
    ['sem_conferencia', () => Promise.reject({ jogo: 'sem_conferencia' }), { jogoAberto: false, erroDoJogo: ['conta.semConferencia'] }],
    ['vault', () => Promise.reject(falhaDoPortal({ cofre: true, status: 500 })), { erroDoJogo: ['conta.cofre'] }],
    ['configuration', () => Promise.reject(falhaDoPortal({ configuracao: true })), { erroDoJogo: ['conta.jogoNaoAbriu'] }],
    ['contract', () => Promise.reject(falhaDoPortal({ contrato: true, status: 200 })), { erroDoJogo: ['falha.servidor'] }],
    ['network', () => Promise.reject(falhaDoPortal()), { erroDoJogo: ['falha.rede'] }],
    ['429 with seconds', () => Promise.reject(falhaDoPortal({ status: 429, segundos: 8 })), { erroDoJogo: ['falha.limitadorEspere', { segundos: 8 }] }],
    ['429', () => Promise.reject(falhaDoPortal({ status: 429 })), { erroDoJogo: ['falha.limitador'] }],
    ['500', () => Promise.reject(falhaDoPortal({ status: 500 })), { erroDoJogo: ['falha.servidor'] }],
  ])('%s', async (_, resposta, esperado) => {
    const { t, s, aoSair } = tela((nome) => (nome === 'jogar' ? resposta() : Promise.resolve(false)))
    await t.jogar()
    expect(s).toMatchObject({ abrindo: false, ...esperado })
    expect(aoSair).not.toHaveBeenCalled()
  })

  it('a 401 returns to sign-in', async () => {
    const { t, aoSair } = tela((nome) => (nome === 'jogar' ? Promise.reject(falhaDoPortal({ status: 401 })) : Promise.resolve(false)))
    await t.jogar()
    expect(aoSair).toHaveBeenCalledOnce()
  })
})

describe('jogo_aberto at start', () => {
  it('marks the game open when it is still running', async () => {
    const { s, chamadas } = tela(() => Promise.resolve(true))
    await rodarMicrotarefas()
    expect(s.jogoAberto).toBe(true)
    expect(chamadas.map((c) => c.nome)).toEqual(['jogo_aberto'])
  })

  it('an end seen before the answer wins, and a screen gone ignores it', async () => {
    const resposta = adiada()
    const { s, emitir } = tela(() => resposta.promessa)
    await rodarMicrotarefas()
    emitir('jogo-fechou', { codigo: 0 })
    resposta.resolver(true)
    await rodarMicrotarefas()
    expect(s.jogoAberto).toBe(false)

    const outra = adiada()
    const segunda = tela(() => outra.promessa)
    segunda.t.encerrar()
    outra.resolver(true)
    await rodarMicrotarefas()
    expect(segunda.s.jogoAberto).toBe(false)
    expect(segunda.ouvintes.size).toBe(0)
  })
})

describe('sign-out and the reminder', () => {
  it.each([
    [() => Promise.resolve(null), null, 1],
    [() => Promise.reject(falhaDoPortal({ cofre: true })), ['conta.sairCofre'], 0],
    [() => Promise.reject(falhaDoPortal({ configuracao: true })), ['conta.sairFalhou'], 0],
  ])('sair %#', async (resposta, erro, saidas) => {
    const { t, s, aoSair } = tela((nome) => (nome === 'sair' ? resposta() : Promise.resolve(false)))
    await t.sair()
    expect(s.erroDaSaida).toEqual(erro)
    expect(aoSair).toHaveBeenCalledTimes(saidas)
  })

  it.each([
    [falhaDoPortal({ status: 429, segundos: 12 }), ['falha.limitadorEspere', { segundos: 12 }]],
    [falhaDoPortal({ status: 429 }), ['reenvio.falhou']],
    ['shell text', ['reenvio.falhou']],
  ])('a failed resend %j', async (falha, erro) => {
    const { t, s, chamadas } = tela((nome) => (nome === 'reenviar_confirmacao' ? Promise.reject(falha) : Promise.resolve(false)))
    await t.reenviar()
    expect(chamadas.at(-1)).toEqual({ nome: 'reenviar_confirmacao', args: { email: 'ana@example.com', logado: true } })
    expect([s.erroDoReenvio, s.reenviado, s.reenviando]).toEqual([erro, false, false])
  })
})
