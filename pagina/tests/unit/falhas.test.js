import { afterEach, describe, expect, it, vi } from 'vitest'
import { avisoDaSessao, classificarFalha, lerRecusaDoJogo, normalizarFalha } from '../../src/falhas.js'
import { instalarPonte, removerPonte } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
})

const falha = (membros) => ({
  status: 500, segundos: 0, configuracao: false, navegador: false,
  cofre: false, local: false, contrato: false, pendente: false, ...membros,
})

describe('normalizarFalha', () => {
  it('keeps a portal error as it is, without logging', () => {
    const { chamadas } = instalarPonte()
    const f = falha({ status: 401 })
    expect(normalizarFalha(f)).toBe(f)
    expect(chamadas).toEqual([])
  })

  it.each([
    ['a shell text error', 'command sessao not found', '[portal] falha fora do formato: command sessao not found'],
    ['an exception', new TypeError('x is null'), '[portal] falha fora do formato: TypeError: x is null'],
    ['a play refusal', { jogo: 'ja_aberto' }, '[portal] falha fora do formato: {"jogo":"ja_aberto"}'],
    ['null', null, '[portal] falha fora do formato: null'],
    ['undefined', undefined, '[portal] falha fora do formato: undefined'],
    ['a number', 42, '[portal] falha fora do formato: 42'],
    ['an array', [401], '[portal] falha fora do formato: [401]'],
  ])('replaces %s by a configuration failure and logs it', (_, valor, linha) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { chamadas } = instalarPonte()
    expect(normalizarFalha(valor)).toEqual(falha({ status: 0, configuracao: true }))
    expect(chamadas).toEqual([{ nome: 'registrar_da_tela', args: { texto: linha } }])
  })
})

describe('classificarFalha', () => {
  it.each([
    [{ navegador: true, local: true, status: 401 }, 'navegador'],
    [{ local: true, contrato: true }, 'local'],
    [{ contrato: true, configuracao: true, status: 401 }, 'servidor'],
    [{ configuracao: true, status: 0 }, 'configuracao'],
    [{ status: 0 }, 'rede'],
    [{ status: 401 }, 'senha'],
    [{ status: 403, pendente: true }, 'nao_confirmada'],
    [{ status: 403 }, 'suspensa'],
    [{ status: 429, segundos: 30 }, 'limitador'],
    [{ status: 503 }, 'indisponivel'],
    [{ status: 500 }, 'servidor'],
    [{ status: 404 }, 'servidor'],
  ])('%j is %s', (membros, tipo) => {
    expect(classificarFalha(falha(membros))).toBe(tipo)
  })
})

describe('session warning', () => {
  it.each([
    [{ cofre: true, configuracao: true, status: 0 }, 'sessao.cofre'],
    [{ configuracao: true, status: 0 }, 'sessao.configuracao'],
    [{ status: 0 }, 'sessao.rede'],
    [{ status: 503 }, 'sessao.servidor'],
    [{ status: 500, contrato: true }, 'sessao.servidor'],
  ])('%j warns %s', (membros, chave) => {
    expect(avisoDaSessao(falha(membros))).toBe(chave)
  })
})

describe('lerRecusaDoJogo', () => {
  it.each([
    [{ jogo: 'exe_alterado' }, 'exe_alterado'],
    [falha({ status: 401 }), undefined],
    ['jogo', undefined],
    [null, undefined],
  ])('%j gives %j', (valor, recusa) => {
    expect(lerRecusaDoJogo(valor)).toBe(recusa)
  })
})
