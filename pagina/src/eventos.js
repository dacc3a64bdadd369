// Subscription to the core's "jogo-fechou" event.

import { escutar, registrarErro } from './quadro.js'

// Subscribes at once and returns, synchronously, the function that ends the
// subscription. Ending it before the core confirmed it ends it on arrival,
// so a screen that went away never keeps a listener.
export function ouvirJogoFechou(aoChegar) {
  let encerrar = null
  let encerrado = false
  escutar('jogo-fechou', aoChegar).then(
    (fim) => {
      if (encerrado) chamarSemFalhar(fim)
      else encerrar = fim
    },
    (erro) => registrarErro('[jogo] a escuta do fim do jogo falhou:', erro),
  )
  return () => {
    if (encerrado) return
    encerrado = true
    if (encerrar) chamarSemFalhar(encerrar)
  }
}

function chamarSemFalhar(fim) {
  try {
    if (typeof fim === 'function') fim()
  } catch {
    // the listener is gone either way
  }
}
