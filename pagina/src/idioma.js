// The main page's language: one reactive value that every screen translates
// through, so changing it redraws every text.

import { ref } from 'vue'
import { atributoLang, invocar, normalizarIdioma, registrarErro, traduzir } from './quadro.js'

export const idioma = ref('en')


// Translation in the current language.
export function t(chave, valores) {
  return traduzir(idioma.value, chave, valores)
}

// Asks the core for the game's language. Never rejects: on failure the
// current language stays, and the document's lang says that one too (not
// the HTML file's own).
export async function buscarIdioma() {
  try {
    idioma.value = normalizarIdioma(await invocar('idioma_da_tela'))
  } catch (erro) {
    registrarErro('[idioma] o Nucleo nao respondeu o idioma:', erro)
  }
  document.documentElement.lang = atributoLang(idioma.value)
}
