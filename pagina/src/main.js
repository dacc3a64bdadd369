// The main page: language first, then the root view, which runs the session
// check, the update run and the ready signal that lets the core show the
// window.

import { createApp } from 'vue'
import '../estilos/main.css'
import { registrarErro } from './quadro.js'
import { buscarIdioma } from './idioma.js'
import Raiz from './componentes/Raiz.vue'

async function iniciar() {
  await buscarIdioma()
  createApp(Raiz).mount('#app')
}

iniciar().catch((erro) => registrarErro('[abertura] a tela principal nao abriu:', erro))
