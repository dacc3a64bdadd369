// The main page: language first, then the root view, the session check and
// the ready signal that lets the core show the window.

import { createApp, defineComponent, h, nextTick, onMounted, ref } from 'vue'
import '../estilos/main.css'
import { esperarPintura, invocar, registrarErro } from './quadro.js'
import { buscarIdioma, t } from './idioma.js'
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

const Raiz = defineComponent({
  name: 'Raiz',
  setup() {
    const sessao = ref({ tela: 'verificando' })

    onMounted(async () => {
      sessao.value = await verificarSessao()
      await sinalizarPronto()
    })

    function colunaDireita() {
      const s = sessao.value
      if (s.tela === 'verificando') {
        return h('p', { class: 'mensagem', 'data-sessao': 'verificando' }, t('sessao.verificando'))
      }
      if (s.tela === 'conta') {
        return h('div', { 'data-sessao': 'conta' }, [
          h('p', { class: 'mensagem' }, t('conta.conectadoComo')),
          h('p', { class: 'mensagem email' }, s.conta.email ?? ''),
        ])
      }
      return h('div', { 'data-sessao': 'login' }, [
        s.aviso ? h('p', { class: 'mensagem aviso', role: 'alert' }, t(s.aviso)) : null,
        h('h1', { class: 'titulo' }, t('login.titulo')),
      ])
    }

    return () =>
      h('div', { class: 'raiz' }, [
        h('section', { class: 'coluna' }, [
          h('div', { class: 'conteudo' }, [colunaDireita()]),
        ]),
      ])
  },
})

async function iniciar() {
  await buscarIdioma()
  createApp(Raiz).mount('#app')
}

iniciar().catch((erro) => registrarErro('[abertura] a tela principal nao abriu:', erro))
