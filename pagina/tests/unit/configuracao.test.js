import { afterEach, describe, expect, it, vi } from 'vitest'
import {
  calcularMudancas, criarConfiguracao, escolhasDeResolucao, proporcaoAtual, resolucaoDoGrupo, resolucaoEfetiva,
} from '../../src/configuracao.js'
import { adiada, instalarPonte, linhas, removerPonte, rodarMicrotarefas } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
})

const VALORES = Object.freeze({
  monitor: 'D1', displaymode: 2, nativa: true, resolucao: '1920x1080', fpslimit: 240, vsync: false,
  preset: 1, master: 30, sfx: 100, musicvol: 50, sound: true, music: true, lang: 'Por',
})
const VISTA = Object.freeze({
  impedimento: null,
  monitores: [
    { device: 'D1', numero: 1, principal: true, largura: 1920, altura: 1080, nativa: '1920x1080' },
    { device: 'D2', numero: 2, principal: false, largura: 1680, altura: 1050, nativa: '1680x1050' },
  ],
  proporcoes: [
    { rotulo: '4:3', resolucoes: ['1024x768', '1152x864', '1280x960', '1600x1200'] },
    { rotulo: '16:9', resolucoes: ['1366x768', '1280x720', '1600x900', '1920x1080', '2560x1440'] },
    { rotulo: '16:10', resolucoes: ['1280x800', '1440x900', '1680x1050', '1920x1200'] },
    { rotulo: '21:9', resolucoes: [] },
  ],
  opcoes: { modos: [0, 1, 2], quadros: [60, 120, 240, 999], perfis: [0, 1, 2, 3], idiomas: [] },
  valores: VALORES,
  padroes: { ...VALORES, master: 30, musicvol: 50 },
})
const com = (membros) => ({ ...VALORES, ...membros })

describe('calcularMudancas', () => {
  it.each([
    ['nothing changed', {}, {}],
    ['only the music volume', { musicvol: 70 }, { musicvol: 70 }],
    ['native off: nativa and the resolution', { nativa: false }, { nativa: false, resolucao: '1920x1080' }],
    ['native off with another resolution', { nativa: false, resolucao: '1280x720' }, { nativa: false, resolucao: '1280x720' }],
    ['native on, other monitor: no resolution', { monitor: 'D2' }, { monitor: 'D2', nativa: true }],
    ['every plain member', { displaymode: 0, fpslimit: 60, vsync: true, preset: 3, master: 0, sfx: 1, sound: false, music: false, lang: 'Eng' },
      { displaymode: 0, fpslimit: 60, vsync: true, preset: 3, master: 0, sfx: 1, sound: false, music: false, lang: 'Eng' }],
  ])('%s', (_, mudou, esperado) => {
    expect(calcularMudancas(VALORES, com(mudou))).toEqual(esperado)
  })

  it('native already off: a resolution change alone sends nativa false with it', () => {
    const lidos = com({ nativa: false, resolucao: '1600x900' })
    expect(calcularMudancas(lidos, { ...lidos, resolucao: '1280x720' })).toEqual({ nativa: false, resolucao: '1280x720' })
    expect(calcularMudancas(lidos, { ...lidos, monitor: 'D2' })).toEqual({ monitor: 'D2' })
  })
})

describe('resolutions', () => {
  it('the effective resolution follows the monitor while native is on', () => {
    expect(resolucaoEfetiva(VISTA, com({ monitor: 'D2' }))).toBe('1680x1050')
    expect(resolucaoEfetiva(VISTA, com({ monitor: 'gone' }))).toBe('1920x1080')
    expect(resolucaoEfetiva({ ...VISTA, monitores: [] }, com({ resolucao: '800x600' }))).toBe('800x600')
    expect(proporcaoAtual(VISTA, com({ monitor: 'D2' }))).toBe(2)
  })

  it('a resolution of no group shows in the 16:9 list, sorted by width then height', () => {
    const e = com({ nativa: false, resolucao: '1280x1024' })
    expect(proporcaoAtual(VISTA, e)).toBe(1)
    expect(escolhasDeResolucao(VISTA, e)).toEqual(['1280x720', '1280x1024', '1366x768', '1600x900', '1920x1080', '2560x1440'])
    expect(proporcaoAtual({ ...VISTA, proporcoes: [{ rotulo: '4:3', resolucoes: [] }] }, e)).toBe(0)
  })

  it.each([
    ['the largest area that fits the monitor', 'D1', 1, '1920x1080'],
    ['the first group entry when none fits', 'D2', 1, '1366x768'],
    ['equal areas: the first', 'D2', 2, '1680x1050'],
    ['an empty group changes nothing', 'D1', 3, null],
  ])('a ratio leads to %s', (_, monitor, grupo, esperado) => {
    const vista = grupo === 1 && monitor === 'D2'
      ? { ...VISTA, monitores: [{ ...VISTA.monitores[1], largura: 1000, altura: 700 }] }
      : VISTA
    expect(resolucaoDoGrupo(vista, com({ monitor }), grupo)).toBe(esperado)
  })
})

function abrirDialogo(responder) {
  const ponte = instalarPonte({ invoke: responder })
  const aoSalvarIdioma = vi.fn(async () => {})
  const aoFechar = vi.fn()
  const dialogo = criarConfiguracao({ aoSalvarIdioma, aoFechar })
  return { ...ponte, dialogo, aoSalvarIdioma, aoFechar }
}

describe('the dialog', () => {
  it('switching native off takes the monitor native resolution, then saves only what changed', async () => {
    const { dialogo, chamadas, aoFechar } = abrirDialogo((nome) =>
      Promise.resolve(nome === 'ler_configuracao' ? structuredClone(VISTA) : null))
    await rodarMicrotarefas()
    dialogo.definir('monitor', 'D2')
    dialogo.trocarNativa()
    expect(dialogo.estado.editados.resolucao).toBe('1680x1050')
    await dialogo.salvar()
    expect(chamadas.at(-1)).toEqual({ nome: 'gravar_configuracao', args: { mudancas: { monitor: 'D2', nativa: false, resolucao: '1680x1050' } } })
    expect(aoFechar).toHaveBeenCalledOnce()
  })

  it('one save at a time; a language change fetches the language before closing', async () => {
    const gravacao = adiada()
    const { dialogo, chamadas, aoSalvarIdioma, aoFechar } = abrirDialogo((nome) =>
      nome === 'gravar_configuracao' ? gravacao.promessa : Promise.resolve(structuredClone(VISTA)))
    await rodarMicrotarefas()
    dialogo.definir('lang', 'Eng')
    const primeira = dialogo.salvar()
    await dialogo.salvar()
    expect(chamadas.filter((c) => c.nome === 'gravar_configuracao')).toHaveLength(1)
    expect(dialogo.estado.salvando).toBe(true)
    gravacao.resolver(null)
    await primeira
    expect(aoSalvarIdioma).toHaveBeenCalledOnce()
    expect(aoSalvarIdioma.mock.invocationCallOrder[0]).toBeLessThan(aoFechar.mock.invocationCallOrder[0])
    expect(dialogo.estado.salvando).toBe(false)
  })

  it.each([
    ['a refusal keeps the dialog open with its reason', { motivo: 'invalida' }, 'invalida', []],
    ['a value without motivo counts as gravacao and is logged', 'command gravar_configuracao not found', 'gravacao',
      ['[configuracao] falha fora do formato: command gravar_configuracao not found']],
  ])('%s', async (_, falha, bloqueio, registro) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { dialogo, chamadas, aoFechar } = abrirDialogo((nome) =>
      nome === 'gravar_configuracao' ? Promise.reject(falha) : Promise.resolve(structuredClone(VISTA)))
    await rodarMicrotarefas()
    dialogo.definir('master', 80)
    await dialogo.salvar()
    await rodarMicrotarefas()
    expect(dialogo.estado.bloqueio).toBe(bloqueio)
    expect(dialogo.estado.editados.master).toBe(80)
    expect(dialogo.editavel()).toBe(true)
    expect(aoFechar).not.toHaveBeenCalled()
    expect(linhas(chamadas)).toEqual(registro)
  })

  it('a failed read leaves no values, blocks as ilegivel and logs', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { dialogo, chamadas } = abrirDialogo((nome) =>
      nome === 'ler_configuracao' ? Promise.reject('boom') : Promise.resolve(null))
    await rodarMicrotarefas()
    expect(dialogo.estado.editados).toBe(null)
    expect(dialogo.estado.bloqueio).toBe('ilegivel')
    expect(dialogo.editavel()).toBe(false)
    await dialogo.salvar()
    dialogo.restaurar()
    expect(chamadas.map((c) => c.nome)).toEqual(['ler_configuracao', 'registrar_da_tela'])
    expect(linhas(chamadas)).toEqual(['[configuracao] a leitura falhou fora do formato: boom'])
  })

  it('locked while the game runs, it loads again when the game closes; nothing moves while locked', async () => {
    const respostas = [{ ...structuredClone(VISTA), impedimento: 'jogo_aberto' }, structuredClone(VISTA)]
    const { dialogo, emitir, ouvintes, chamadas } = abrirDialogo((nome) =>
      Promise.resolve(nome === 'ler_configuracao' ? respostas.shift() : null))
    await rodarMicrotarefas()
    expect(dialogo.editavel()).toBe(false)
    dialogo.definir('master', 99)
    dialogo.trocarNativa()
    dialogo.restaurar()
    expect(dialogo.estado.editados).toEqual(VALORES)
    emitir('jogo-fechou', { codigo: 0 })
    await rodarMicrotarefas()
    expect(dialogo.editavel()).toBe(true)
    expect(chamadas.filter((c) => c.nome === 'ler_configuracao')).toHaveLength(2)
    dialogo.encerrar()
    await rodarMicrotarefas()
    expect(ouvintes.size).toBe(0)
  })

  it('restore replaces the edited values by the defaults without saving', async () => {
    const { dialogo, chamadas } = abrirDialogo(() => Promise.resolve({ ...structuredClone(VISTA), padroes: com({ master: 10 }) }))
    await rodarMicrotarefas()
    dialogo.restaurar()
    expect(dialogo.estado.editados.master).toBe(10)
    expect(chamadas.map((c) => c.nome)).toEqual(['ler_configuracao'])
  })

  it.each([
    [true, false],
    [false, true],
  ])('the log folder answering %s marks failed %s', async (resposta, falhou) => {
    const { dialogo } = abrirDialogo((nome) =>
      Promise.resolve(nome === 'abrir_pasta_do_registro' ? resposta : structuredClone(VISTA)))
    await rodarMicrotarefas()
    await dialogo.abrirRegistro()
    expect(dialogo.estado.registroFalhou).toBe(falhou)
  })
})
