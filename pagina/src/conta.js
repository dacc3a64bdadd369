// The account screen's state and flows: play, the game's end, the
// confirmation reminder and sign-out.

import { reactive } from 'vue'
import { invocar } from './quadro.js'
import { lerRecusaDoJogo, normalizarFalha } from './falhas.js'
import { ouvirJogoFechou } from './eventos.js'

// The sentence for how the game ended, as [key, values], or null.
export function mensagemDeSaida(codigo) {
  if (codigo === 0) return null
  if (codigo === null || typeof codigo !== 'number') return ['conta.fechouComErro']
  const texto = codigo >= 0 && codigo <= 65535 && Number.isInteger(codigo)
    ? String(codigo)
    : `0x${(codigo >>> 0).toString(16).toUpperCase().padStart(8, '0')}`
  return ['conta.fechouComCodigo', { codigo: texto }]
}

function erroDoJogar(falha) {
  if (falha.cofre === true) return ['conta.cofre']
  if (falha.configuracao === true) return ['conta.jogoNaoAbriu']
  if (falha.contrato === true) return ['falha.servidor']
  if (falha.status === 0) return ['falha.rede']
  if (falha.status === 429) {
    return falha.segundos ? ['falha.limitadorEspere', { segundos: falha.segundos }] : ['falha.limitador']
  }
  return ['falha.servidor']
}

// `conta` is the signed-in account; `aoSair()` returns to sign-in;
// `aoFechar()` runs after every game end (the language fetch).
export function criarConta(conta, { aoSair, aoFechar }) {
  const s = reactive({
    abrindo: false,
    jogoAberto: false,
    fechouAbrindo: false,
    fechouVisto: false,
    erroDoJogo: null,
    semLogin: false,
    saida: null,
    saindo: false,
    erroDaSaida: null,
    reenviando: false,
    reenviado: false,
    erroDoReenvio: null,
  })
  let ativa = true

  function fimDoJogo(carga) {
    if (s.abrindo) s.fechouAbrindo = true
    s.fechouVisto = true
    s.jogoAberto = false
    s.semLogin = false
    s.saida = mensagemDeSaida(carga?.codigo ?? null)
    aoFechar()
  }

  // Subscribes first, then asks: an end that arrives in between wins.
  const encerrar = ouvirJogoFechou(fimDoJogo)
  invocar('jogo_aberto').then(
    (aberto) => {
      if (aberto === true && ativa && !s.fechouVisto) s.jogoAberto = true
    },
    () => {},
  )

  async function jogar() {
    s.abrindo = true
    s.fechouAbrindo = false
    s.erroDoJogo = null
    s.saida = null
    try {
      const resposta = await invocar('jogar')
      if (!s.fechouAbrindo) {
        s.jogoAberto = true
        s.semLogin = resposta === 'sem_bilhete'
      }
    } catch (erro) {
      const recusa = lerRecusaDoJogo(erro)
      if (recusa === 'ja_aberto') {
        if (!s.fechouAbrindo) s.jogoAberto = true
      } else if (recusa === 'exe_alterado') {
        s.erroDoJogo = ['conta.exeAlterado']
      } else if (recusa === 'sem_conferencia') {
        s.erroDoJogo = ['conta.semConferencia']
      } else {
        const falha = normalizarFalha(erro)
        if (falha.status === 401) aoSair()
        else s.erroDoJogo = erroDoJogar(falha)
      }
    } finally {
      s.abrindo = false
    }
  }

  async function sair() {
    s.erroDaSaida = null
    s.saindo = true
    try {
      await invocar('sair')
      aoSair()
    } catch (erro) {
      s.erroDaSaida = normalizarFalha(erro).cofre === true ? ['conta.sairCofre'] : ['conta.sairFalhou']
    } finally {
      s.saindo = false
    }
  }

  async function reenviar() {
    s.reenviando = true
    s.erroDoReenvio = null
    try {
      await invocar('reenviar_confirmacao', { email: conta.email, logado: true })
      s.reenviado = true
    } catch (erro) {
      const f = erro !== null && typeof erro === 'object' ? erro : {}
      s.erroDoReenvio = f.status === 429 && f.segundos
        ? ['falha.limitadorEspere', { segundos: f.segundos }]
        : ['reenvio.falhou']
    } finally {
      s.reenviando = false
    }
  }

  return {
    estado: s,
    jogar,
    sair,
    reenviar,
    // Ends the subscription; called when the screen goes away.
    encerrar() {
      ativa = false
      encerrar()
    },
  }
}
