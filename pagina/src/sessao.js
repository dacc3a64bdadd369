// The session check at start and the ready signal that follows it.

import { nextTick } from 'vue'
import { esperarPintura, invocar, registrarErro } from './quadro.js'
import { avisoDaSessao, normalizarFalha } from './falhas.js'

// Resolves with the screen the session check leads to.
export async function verificarSessao() {
  try {
    const conta = await invocar('sessao')
    return conta ? { tela: 'conta', conta } : { tela: 'login', aviso: null }
  } catch (erro) {
    return { tela: 'login', aviso: avisoDaSessao(normalizarFalha(erro)) }
  }
}

// Waits until the first screen is drawn with its fonts, then tells the core.
export async function sinalizarPronto() {
  try {
    await nextTick()
    await Promise.allSettled([...document.fonts].map((face) => face.load()))
    await document.fonts.ready
    await esperarPintura()
    await invocar('tela_pronta')
  } catch (erro) {
    registrarErro('[abertura] o aviso nao chegou ao Nucleo:', erro)
  }
}
