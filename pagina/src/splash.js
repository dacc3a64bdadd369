// The splash page: draw the greeting in the player's language with its font
// and the logo, then let the core show the window.

import '../estilos/splash.css'
import { atributoLang, esperarPintura, invocar, normalizarIdioma, registrarErro, traduzir } from './quadro.js'

async function idiomaDaTela() {
  try {
    return normalizarIdioma(await invocar('idioma_da_tela'))
  } catch (erro) {
    registrarErro('[splash] o Nucleo nao respondeu o idioma:', erro)
    return 'en'
  }
}

// Settles when the promise settles, whichever way.
function terminar(promessa) {
  return Promise.resolve(promessa).catch(() => {})
}

async function abrir() {
  const saudacao = document.getElementById('saudacao')
  const logo = document.getElementById('logo')
  // The logo's decode and the greeting's font do not depend on the language:
  // they start now and overlap the round trip to the core.
  const estilo = getComputedStyle(saudacao)
  const fonte = `${estilo.fontWeight} ${estilo.fontSize} ${estilo.fontFamily}`
  const logoPronto = terminar(logo.decode())
  const fontePronta = terminar(document.fonts.load(fonte))

  const idioma = await idiomaDaTela()
  document.documentElement.lang = atributoLang(idioma)
  saudacao.textContent = traduzir(idioma, 'splash.boasVindas')

  await Promise.all([logoPronto, fontePronta, terminar(document.fonts.load(fonte, saudacao.textContent))])

  await esperarPintura()
  await invocar('splash_pronto')
}

abrir().catch((erro) => registrarErro('[splash] o aviso nao chegou ao Nucleo:', erro))
