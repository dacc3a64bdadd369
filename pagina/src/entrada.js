// The sign-in screen's state and flows, apart from how it is drawn.

import { reactive } from 'vue'
import { invocar, registrarErro } from './quadro.js'
import { classificarFalha, normalizarFalha } from './falhas.js'

export const LIMITE_DA_SENHA = 128

export function emailAceitavel(email) {
  const limpo = email.trim()
  return limpo.length > 2 && limpo.includes('@') && !limpo.includes(' ')
}

// Counted in code points: a password of emoji is as long as it looks.
export function senhaComProblema(senha) {
  return senha.length === 0 || [...senha].length > LIMITE_DA_SENHA
}

const TEXTO_POR_TIPO = Object.freeze({
  senha: 'falha.senha',
  suspensa: 'falha.suspensa',
  nao_confirmada: 'falha.naoConfirmada',
  indisponivel: 'falha.indisponivel',
  servidor: 'falha.servidor',
  rede: 'falha.rede',
  navegador: 'falha.navegador',
  local: 'falha.local',
  configuracao: 'falha.configuracao',
})

const GOOGLE = 'Google'

// The sentence for a portal error, as [key, values]. `uso` picks the
// variant: 'entrar' (e-mail and password), 'google', or 'link' (resend and
// the portal pages, where account kinds make no sense).
export function textoDaFalha(falha, uso = 'entrar') {
  const tipo = classificarFalha(falha)
  if (tipo === 'limitador') {
    return falha.segundos ? ['falha.limitadorEspere', { segundos: falha.segundos }] : ['falha.limitador']
  }
  if (uso === 'google') {
    if (tipo === 'indisponivel') return ['google.indisponivel', { provedor: GOOGLE }]
    if (tipo === 'senha' || tipo === 'nao_confirmada') return ['google.falhou', { provedor: GOOGLE }]
  }
  if (uso === 'link' && (tipo === 'senha' || tipo === 'suspensa' || tipo === 'nao_confirmada')) {
    return ['falha.geral']
  }
  return [TEXTO_POR_TIPO[tipo]]
}

export const PROVEDORES = Object.freeze([
  { id: 'google', nome: 'Google', chave: 'provedor.google' },
  { id: 'discord', nome: 'Discord', chave: 'provedor.discord' },
  { id: 'apple', nome: 'Apple', chave: 'provedor.apple', emBreve: true },
])

// Creates the screen's state; `entrou(conta)` hands a signed-in account on.
export function criarEntrada(entrou) {
  const s = reactive({
    email: '',
    senha: '',
    ocupado: false,
    googleAberto: false,
    tentativa: 0,
    erro: null,
    aviso: null,
    pendente: null,
    reenviando: false,
    reenviado: false,
  })

  const podeEntrar = () => !s.ocupado && emailAceitavel(s.email) && !senhaComProblema(s.senha)

  async function entrar() {
    if (!podeEntrar()) return
    s.erro = null
    s.aviso = null
    s.ocupado = true
    try {
      const conta = await invocar('entrar', { email: s.email, senha: s.senha })
      s.senha = ''
      if (conta.pending === true) s.pendente = conta
      else entrou(conta)
    } catch (erro) {
      s.erro = textoDaFalha(normalizarFalha(erro))
    } finally {
      s.ocupado = false
    }
  }

  async function provedor(p) {
    s.erro = null
    s.aviso = null
    if (p.id !== 'google') {
      s.aviso = ['provedor.naoFunciona', { provedor: p.nome }]
      return
    }
    const minha = ++s.tentativa
    s.ocupado = true
    s.googleAberto = true
    s.aviso = ['google.noNavegador']
    try {
      const conta = await invocar('entrar_com_google')
      if (minha !== s.tentativa) return
      if (conta === null || conta === undefined) {
        s.aviso = ['google.naoConcluida', { provedor: GOOGLE }]
      } else {
        s.aviso = conta.passwordInvalidated === true ? ['google.senhaAntiga', { provedor: GOOGLE }] : null
        if (conta.pending === true || conta.passwordInvalidated === true) s.pendente = conta
        else entrou(conta)
      }
    } catch (erro) {
      if (minha !== s.tentativa) return
      s.aviso = null
      s.erro = textoDaFalha(normalizarFalha(erro), 'google')
    } finally {
      if (minha === s.tentativa) {
        s.ocupado = false
        s.googleAberto = false
      }
    }
  }

  async function cancelarGoogle() {
    s.tentativa += 1
    s.ocupado = false
    s.googleAberto = false
    s.aviso = null
    try {
      await invocar('cancelar_google')
    } catch (erro) {
      registrarErro('[google] o cancelamento nao chegou ao Nucleo:', erro)
    }
  }

  async function reenviar() {
    s.reenviando = true
    s.erro = null
    try {
      await invocar('reenviar_confirmacao', { email: s.email, logado: true })
      s.reenviado = true
    } catch (erro) {
      s.erro = textoDaFalha(normalizarFalha(erro), 'link')
    } finally {
      s.reenviando = false
    }
  }

  async function abrirPortal(comando) {
    try {
      await invocar(comando)
    } catch (erro) {
      s.erro = textoDaFalha(normalizarFalha(erro), 'link')
    }
  }

  return {
    estado: s,
    podeEntrar,
    entrar,
    provedor,
    cancelarGoogle,
    reenviar,
    continuar: () => entrou(s.pendente),
    esqueciSenha: () => abrirPortal('abrir_esqueci_senha'),
    criarConta: () => abrirPortal('abrir_cadastro'),
  }
}
