// The update band: what each update state means for the band and for play,
// and the update run that feeds it through a channel.

import { Canal, invocar, registrarErro } from './quadro.js'

const MIB = 1_048_576
const OCUPADOS = new Set(['verificando', 'baixando', 'atualizando_launcher'])
const TEXTO_DA_FALHA = Object.freeze({
  sem_jogo: 'faixa.semJogo',
  jogo_aberto: 'faixa.jogoAberto',
  download: 'faixa.download',
  pasta: 'faixa.pasta',
  launcher_desatualizado: 'faixa.launcherDesatualizado',
  sem_plataforma: 'faixa.semPlataforma',
})

export const VERIFICANDO = Object.freeze({ estado: 'verificando' })

export function atualizando(faixa) {
  return OCUPADOS.has(faixa.estado)
}

export function permiteJogar(faixa) {
  switch (faixa.estado) {
    case 'atualizado':
    case 'desatualizado':
    case 'sem_verificacao':
      return true
    case 'falha':
      return faixa.jogoInstalado === true
    default:
      return false
  }
}

export function ofereceNovaTentativa(faixa) {
  if (faixa.estado === 'sem_verificacao') return true
  return faixa.estado === 'falha' && faixa.motivo !== 'launcher_desatualizado' && faixa.motivo !== 'sem_plataforma'
}

export function maNoticia(faixa) {
  return faixa.estado === 'falha' || faixa.estado === 'sem_verificacao'
}

// How full the bar is, from 0 to 1.
export function preenchimento(faixa) {
  if (faixa.estado === 'atualizado') return 1
  if ((faixa.estado === 'baixando' || faixa.estado === 'atualizando_launcher') && faixa.total > 0) {
    return Math.min(faixa.bytes / faixa.total, 1)
  }
  return 0
}

// What the bar under the text shows: a fill, the sweeping pulse, or nothing.
export function barra(faixa) {
  if (faixa.estado === 'verificando') return 'pulso'
  if (['baixando', 'atualizando_launcher', 'atualizado'].includes(faixa.estado)) return 'cheia'
  return 'vazia'
}

// The band's text as a key and its values.
export function textoDaFaixa(faixa) {
  switch (faixa.estado) {
    case 'verificando':
      return ['faixa.verificando']
    case 'baixando':
      return ['faixa.baixando', { baixado: Math.round(faixa.bytes / MIB), total: Math.round(faixa.total / MIB) }]
    case 'atualizando_launcher':
      return ['faixa.launcher']
    case 'atualizado':
      return ['faixa.atualizado', { versao: faixa.versao }]
    case 'desatualizado':
      return ['faixa.desenvolvimento', { versao: faixa.versao }]
    case 'sem_verificacao':
      return ['faixa.semVerificacao']
    case 'falha':
      return [TEXTO_DA_FALHA[faixa.motivo] ?? 'faixa.download']
    default:
      return ['faixa.verificando']
  }
}

// One update run: every channel message and then the final answer replace
// the state through `definir`. Resolves when the run has ended.
export async function atualizarJogo(definir) {
  definir(VERIFICANDO)
  const canal = new Canal((faixa) => definir(faixa))
  try {
    const final = await invocar('atualizar_jogo', { canal })
    if (final === null || typeof final !== 'object' || typeof final.estado !== 'string') throw final
    definir(final)
  } catch (erro) {
    registrarErro('[atualizacao] falha fora do formato:', erro)
    definir({ estado: 'sem_verificacao' })
  }
}
