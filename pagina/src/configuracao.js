// The settings dialog's model: what the reply of ler_configuracao means,
// how choices change the edited values, and the changes sent on save.

import { reactive, toRaw } from 'vue'
import { invocar, registrarErro } from './quadro.js'
import { ouvirJogoFechou } from './eventos.js'

export const VERSAO = '1.0.0'
const BLOQUEIOS = new Set(['jogo_aberto', 'sem_como_conferir', 'ilegivel'])
const MEMBROS_SIMPLES = ['displaymode', 'fpslimit', 'vsync', 'preset', 'master', 'sfx', 'musicvol', 'sound', 'music', 'lang']

export const TEXTO_DO_BLOQUEIO = Object.freeze({
  jogo_aberto: 'config.jogoAberto',
  sem_como_conferir: 'config.semComoConferir',
  ilegivel: 'config.ilegivel',
  invalida: 'config.invalida',
  gravacao: 'config.gravacao',
})

// A plain copy of a values record; the view is reactive, and structuredClone
// refuses a reactive proxy.
function copia(valores) {
  return { ...toRaw(valores) }
}

export function bloqueado(bloqueio) {
  return BLOQUEIOS.has(bloqueio)
}

export function monitorAtual(vista, valores) {
  const monitores = vista?.monitores ?? []
  return monitores.find((m) => m.device === valores.monitor) ?? monitores[0] ?? null
}

export function resolucaoEfetiva(vista, valores) {
  if (!valores.nativa) return valores.resolucao
  const m = monitorAtual(vista, valores)
  return m ? m.nativa : valores.resolucao
}

export function proporcaoAtual(vista, valores) {
  const grupos = vista?.proporcoes ?? []
  const efetiva = resolucaoEfetiva(vista, valores)
  const i = grupos.findIndex((g) => g.resolucoes.includes(efetiva))
  if (i >= 0) return i
  const dezesseis = grupos.findIndex((g) => g.rotulo === '16:9')
  return dezesseis >= 0 ? dezesseis : 0
}

// "1920x1080" -> [1920, 1080]; anything else sorts as zeros.
function medidas(resolucao) {
  const m = /^(\d+)x(\d+)$/.exec(resolucao)
  return m ? [Number(m[1]), Number(m[2])] : [0, 0]
}

export function escolhasDeResolucao(vista, valores) {
  const grupo = vista?.proporcoes?.[proporcaoAtual(vista, valores)]
  const lista = [...(grupo?.resolucoes ?? [])]
  const efetiva = resolucaoEfetiva(vista, valores)
  if (efetiva && !lista.includes(efetiva)) {
    lista.push(efetiva)
    lista.sort((a, b) => {
      const [la, aa] = medidas(a)
      const [lb, ab] = medidas(b)
      return la - lb || aa - ab
    })
  }
  return lista
}

// The resolution a ratio group leads to: the largest area that fits the
// current monitor (the first on equal areas), else the group's first.
export function resolucaoDoGrupo(vista, valores, indice) {
  const grupo = vista?.proporcoes?.[indice]
  if (!grupo || grupo.resolucoes.length === 0) return null
  const m = monitorAtual(vista, valores)
  let melhor = null
  let area = -1
  for (const r of grupo.resolucoes) {
    const [l, a] = medidas(r)
    if (m && l <= m.largura && a <= m.altura && l * a > area) {
      melhor = r
      area = l * a
    }
  }
  return melhor ?? grupo.resolucoes[0]
}

// Only what changed between `lidos` (as read) and `editados`.
export function calcularMudancas(lidos, editados) {
  const mudancas = {}
  const monitorMudou = editados.monitor !== lidos.monitor
  if (monitorMudou) mudancas.monitor = editados.monitor
  if (
    editados.nativa !== lidos.nativa ||
    (editados.nativa && monitorMudou) ||
    (!editados.nativa && editados.resolucao !== lidos.resolucao)
  ) {
    mudancas.nativa = editados.nativa
    if (!editados.nativa) mudancas.resolucao = editados.resolucao
  }
  for (const membro of MEMBROS_SIMPLES) {
    if (editados[membro] !== lidos[membro]) mudancas[membro] = editados[membro]
  }
  return mudancas
}

// The dialog's state. `aoSalvarIdioma()` runs after a save that changed the
// language; `aoFechar()` closes the dialog.
export function criarConfiguracao({ aoSalvarIdioma, aoFechar }) {
  const s = reactive({
    vista: null,
    lidos: null,
    editados: null,
    bloqueio: null,
    salvando: false,
    registroFalhou: false,
    carregado: false,
  })

  const editavel = () => s.editados !== null && !bloqueado(s.bloqueio)

  async function carregar() {
    try {
      const vista = await invocar('ler_configuracao')
      s.vista = vista
      s.lidos = copia(vista.valores)
      s.editados = copia(vista.valores)
      s.bloqueio = vista.impedimento ?? null
    } catch (erro) {
      registrarErro('[configuracao] a leitura falhou fora do formato:', erro)
      s.vista = null
      s.lidos = null
      s.editados = null
      s.bloqueio = 'ilegivel'
    } finally {
      s.carregado = true
    }
  }

  const encerrar = ouvirJogoFechou(() => {
    if (s.bloqueio === 'jogo_aberto' || s.bloqueio === 'sem_como_conferir') carregar()
  })

  function definir(membro, valor) {
    if (editavel()) s.editados[membro] = valor
  }

  function trocarNativa() {
    if (!editavel()) return
    const e = s.editados
    if (e.nativa) {
      const m = monitorAtual(s.vista, e)
      if (m && m.nativa) e.resolucao = m.nativa
    }
    e.nativa = !e.nativa
  }

  function escolherProporcao(indice) {
    if (!editavel()) return
    const r = resolucaoDoGrupo(s.vista, s.editados, indice)
    if (r !== null) s.editados.resolucao = r
  }

  function restaurar() {
    if (editavel()) s.editados = copia(s.vista.padroes)
  }

  async function salvar() {
    if (!editavel() || s.salvando) return
    s.salvando = true
    s.bloqueio = null
    const mudancas = calcularMudancas(s.lidos, s.editados)
    try {
      await invocar('gravar_configuracao', { mudancas })
      if (Object.hasOwn(mudancas, 'lang')) await aoSalvarIdioma()
      aoFechar()
    } catch (erro) {
      if (erro !== null && typeof erro === 'object' && Object.hasOwn(erro, 'motivo')) {
        s.bloqueio = erro.motivo
      } else {
        registrarErro('[configuracao] falha fora do formato:', erro)
        s.bloqueio = 'gravacao'
      }
    } finally {
      s.salvando = false
    }
  }

  async function abrirRegistro() {
    try {
      s.registroFalhou = (await invocar('abrir_pasta_do_registro')) !== true
    } catch (erro) {
      registrarErro('[configuracao] abrir a pasta do registro falhou fora do formato:', erro)
      s.registroFalhou = true
    }
  }

  carregar()

  return {
    estado: s,
    editavel,
    definir,
    trocarNativa,
    escolherProporcao,
    restaurar,
    salvar,
    abrirRegistro,
    encerrar,
  }
}
