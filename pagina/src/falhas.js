// Reading the failure values that commands reject with.

import { registrarErro } from './quadro.js'

const FALHA_FORA_DO_FORMATO = Object.freeze({
  status: 0,
  segundos: 0,
  configuracao: true,
  navegador: false,
  cofre: false,
  local: false,
  contrato: false,
  pendente: false,
})

function ehObjeto(valor) {
  return valor !== null && typeof valor === 'object'
}

// A portal error as it is, or a configuration failure standing in for any
// value of another shape (a shell text error, an exception).
export function normalizarFalha(valor) {
  if (ehObjeto(valor) && Object.hasOwn(valor, 'status')) return valor
  registrarErro('[portal] falha fora do formato:', valor)
  return { ...FALHA_FORA_DO_FORMATO }
}

// The kind of a portal error, for the sign-in screen's sentence.
export function classificarFalha(falha) {
  if (falha.navegador === true) return 'navegador'
  if (falha.local === true) return 'local'
  if (falha.contrato === true) return 'servidor'
  if (falha.configuracao === true) return 'configuracao'
  switch (falha.status) {
    case 0: return 'rede'
    case 401: return 'senha'
    case 403: return falha.pendente === true ? 'nao_confirmada' : 'suspensa'
    case 429: return 'limitador'
    case 503: return 'indisponivel'
    default: return 'servidor'
  }
}

// The play refusal inside a failure of `jogar`, or undefined.
export function lerRecusaDoJogo(valor) {
  return ehObjeto(valor) && Object.hasOwn(valor, 'jogo') ? valor.jogo : undefined
}

// The warning shown above the sign-in form when the session check failed.
export function avisoDaSessao(falha) {
  if (falha.cofre === true) return 'sessao.cofre'
  if (falha.configuracao === true) return 'sessao.configuracao'
  if (falha.status === 0) return 'sessao.rede'
  return 'sessao.servidor'
}
