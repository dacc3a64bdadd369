import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  atualizando, atualizarJogo, barra, maNoticia, ofereceNovaTentativa, permiteJogar, preenchimento, textoDaFaixa,
} from '../../src/faixa.js'
import { adiada, instalarPonte, linhas, removerPonte, rodarMicrotarefas } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
})

describe('what each update state means', () => {
  // state, busy, play allowed, retry, bad news, bar, fill, text
  it.each([
    [{ estado: 'verificando' }, true, false, false, false, 'pulso', 0, ['faixa.verificando']],
    [{ estado: 'baixando', bytes: 734_003_200, total: 1_572_864_000 }, true, false, false, false, 'cheia', 0.4667,
      ['faixa.baixando', { baixado: 700, total: 1500 }]],
    [{ estado: 'baixando', bytes: 10, total: 0 }, true, false, false, false, 'cheia', 0, ['faixa.baixando', { baixado: 0, total: 0 }]],
    [{ estado: 'atualizando_launcher', bytes: 9, total: 6 }, true, false, false, false, 'cheia', 1, ['faixa.launcher']],
    [{ estado: 'atualizado', versao: '1.4.2' }, false, true, false, false, 'cheia', 1, ['faixa.atualizado', { versao: '1.4.2' }]],
    [{ estado: 'desatualizado', versao: '1.4.2' }, false, true, false, false, 'vazia', 0, ['faixa.desenvolvimento', { versao: '1.4.2' }]],
    [{ estado: 'sem_verificacao' }, false, true, true, true, 'vazia', 0, ['faixa.semVerificacao']],
    [{ estado: 'falha', motivo: 'jogo_aberto', jogoInstalado: true }, false, true, true, true, 'vazia', 0, ['faixa.jogoAberto']],
    [{ estado: 'falha', motivo: 'sem_jogo', jogoInstalado: false }, false, false, true, true, 'vazia', 0, ['faixa.semJogo']],
    [{ estado: 'falha', motivo: 'download', jogoInstalado: true }, false, true, true, true, 'vazia', 0, ['faixa.download']],
    [{ estado: 'falha', motivo: 'pasta', jogoInstalado: false }, false, false, true, true, 'vazia', 0, ['faixa.pasta']],
    [{ estado: 'falha', motivo: 'launcher_desatualizado', jogoInstalado: true }, false, true, false, true, 'vazia', 0,
      ['faixa.launcherDesatualizado']],
    [{ estado: 'falha', motivo: 'launcher_desatualizado', jogoInstalado: false }, false, false, false, true, 'vazia', 0,
      ['faixa.launcherDesatualizado']],
    [{ estado: 'falha', motivo: 'sem_plataforma', jogoInstalado: false }, false, false, false, true, 'vazia', 0, ['faixa.semPlataforma']],
  ])('%j', (faixa, ocupada, jogar, retry, ma, tipoDeBarra, cheio, texto) => {
    expect(atualizando(faixa)).toBe(ocupada)
    expect(permiteJogar(faixa)).toBe(jogar)
    expect(ofereceNovaTentativa(faixa)).toBe(retry)
    expect(maNoticia(faixa)).toBe(ma)
    expect(barra(faixa)).toBe(tipoDeBarra)
    expect(preenchimento(faixa)).toBeCloseTo(cheio, 4)
    expect(textoDaFaixa(faixa)).toEqual(texto)
  })
})

describe('atualizarJogo', () => {
  it('follows the channel in send order, early messages held, and ends in the answer', async () => {
    const final = { estado: 'atualizado', versao: '2.0.0' }
    const resposta = adiada()
    const { chamadas, canais } = instalarPonte({ invoke: () => resposta.promessa })
    const estados = []
    const fim = atualizarJogo((f) => estados.push(f))
    expect(chamadas[0]).toEqual({ nome: 'atualizar_jogo', args: { canal: expect.anything() } })
    expect(JSON.stringify(chamadas[0].args)).toBe('{"canal":"__CHANNEL__:7"}')

    const enviar = canais[0]
    const baixando = (bytes) => ({ estado: 'baixando', bytes, total: 300 })
    // Recorded run: index 2 and 3 arrive before 1.
    enviar(0, { estado: 'verificando' })
    enviar(2, baixando(200))
    enviar(3, baixando(300))
    expect(estados.map((e) => e.bytes)).toEqual([undefined, undefined])
    enviar(1, baixando(100))
    enviar(4, final)
    enviar(2, baixando(999)) // a repeat of a delivered index is dropped
    resposta.resolver(final)
    await fim
    expect(estados).toEqual([
      { estado: 'verificando' }, { estado: 'verificando' },
      baixando(100), baixando(200), baixando(300), final, final,
    ])
  })

  it.each([
    ['a shell error', () => Promise.reject('command atualizar_jogo not found'),
      '[atualizacao] falha fora do formato: command atualizar_jogo not found'],
    ['an answer that is no state', () => Promise.resolve(null), '[atualizacao] falha fora do formato: null'],
  ])('%s logs and ends in sem_verificacao', async (_, resposta, linha) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { chamadas } = instalarPonte({ invoke: (nome) => (nome === 'atualizar_jogo' ? resposta() : Promise.resolve(null)) })
    const estados = []
    await atualizarJogo((f) => estados.push(f))
    await rodarMicrotarefas()
    expect(estados).toEqual([{ estado: 'verificando' }, { estado: 'sem_verificacao' }])
    expect(linhas(chamadas)).toEqual([linha])
  })
})
