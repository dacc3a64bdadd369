import { afterEach, describe, expect, it, vi } from 'vitest'
import { ouvirJogoFechou } from '../../src/eventos.js'

afterEach(() => {
  delete globalThis.window
  vi.restoreAllMocks()
})

// A bridge whose subscriptions the test confirms by hand.
function ponteComEscuta() {
  const escutas = []
  globalThis.window = {
    __ORVAN_PONTE__: {
      invoke: () => Promise.resolve(null),
      escutar(evento, aoChegar) {
        return new Promise((confirmar) => {
          const escuta = { evento, aoChegar, encerrada: 0 }
          escutas.push(escuta)
          escuta.confirmar = () => confirmar(() => { escuta.encerrada += 1 })
        })
      },
    },
  }
  return escutas
}

const rodarMicrotarefas = () => new Promise((r) => setImmediate(r))

describe('ouvirJogoFechou', () => {
  it('hands the payload over and ends the subscription once', async () => {
    const escutas = ponteComEscuta()
    const recebidos = []
    const parar = ouvirJogoFechou((p) => recebidos.push(p))
    expect(escutas[0].evento).toBe('jogo-fechou')
    escutas[0].confirmar()
    await rodarMicrotarefas()
    escutas[0].aoChegar({ codigo: 3 })
    expect(recebidos).toEqual([{ codigo: 3 }])
    parar()
    parar()
    expect(escutas[0].encerrada).toBe(1)
  })

  it('ends at once a subscription confirmed after its screen stopped it', async () => {
    const escutas = ponteComEscuta()
    const parar = ouvirJogoFechou(() => {})
    parar()
    expect(escutas[0].encerrada).toBe(0)
    escutas[0].confirmar()
    await rodarMicrotarefas()
    expect(escutas[0].encerrada).toBe(1)
  })
})
