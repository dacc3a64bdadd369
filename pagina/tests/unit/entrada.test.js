import { afterEach, describe, expect, it, vi } from 'vitest'
import { criarEntrada, emailAceitavel, senhaComProblema, textoDaFalha } from '../../src/entrada.js'
import { adiada, falhaDoPortal, instalarPonte, linhas, removerPonte, rodarMicrotarefas } from './ponte-falsa.js'

afterEach(() => {
  removerPonte()
  vi.restoreAllMocks()
})

const CONTA = { email: 'ana@example.com', short: 'ana@…', pending: false, passwordInvalidated: false, naoGuardada: false }

describe('input rules', () => {
  it.each([
    [' a@b ', true], ['a@', false], ['a b@c.com', false], ['ana@example.com', true], ['abc', false], ['   ', false],
  ])('e-mail %j acceptable: %s', (email, aceito) => {
    expect(emailAceitavel(email)).toBe(aceito)
  })

  it.each([
    ['', true], ['x'.repeat(128), false], ['x'.repeat(129), true], ['😀'.repeat(64), false], ['😀'.repeat(129), true],
  ])('password of %s UTF-16 units is a problem: %s', (senha, problema) => {
    expect(senhaComProblema(senha)).toBe(problema)
  })
})

describe('textoDaFalha', () => {
  // members, e-mail sign-in, Google, links
  it.each([
    [{ status: 401 }, ['falha.senha'], ['google.falhou', { provedor: 'Google' }], ['falha.geral']],
    [{ status: 403, pendente: true }, ['falha.naoConfirmada'], ['google.falhou', { provedor: 'Google' }], ['falha.geral']],
    [{ status: 403 }, ['falha.suspensa'], ['falha.suspensa'], ['falha.geral']],
    [{ status: 429, segundos: 30 }, ['falha.limitadorEspere', { segundos: 30 }], ['falha.limitadorEspere', { segundos: 30 }],
      ['falha.limitadorEspere', { segundos: 30 }]],
    [{ status: 429 }, ['falha.limitador'], ['falha.limitador'], ['falha.limitador']],
    [{ status: 503 }, ['falha.indisponivel'], ['google.indisponivel', { provedor: 'Google' }], ['falha.indisponivel']],
    [{ status: 0 }, ['falha.rede'], ['falha.rede'], ['falha.rede']],
    [{ status: 0, navegador: true }, ['falha.navegador'], ['falha.navegador'], ['falha.navegador']],
    [{ status: 0, local: true }, ['falha.local'], ['falha.local'], ['falha.local']],
    [{ status: 0, configuracao: true }, ['falha.configuracao'], ['falha.configuracao'], ['falha.configuracao']],
    [{ status: 200, contrato: true }, ['falha.servidor'], ['falha.servidor'], ['falha.servidor']],
  ])('%j', (membros, entrar, google, link) => {
    const f = falhaDoPortal(membros)
    expect(textoDaFalha(f, 'entrar')).toEqual(entrar)
    expect(textoDaFalha(f, 'google')).toEqual(google)
    expect(textoDaFalha(f, 'link')).toEqual(link)
  })
})

function tela(responder) {
  const ponte = instalarPonte({ invoke: responder })
  const entrou = vi.fn()
  const t = criarEntrada(entrou)
  return { ...ponte, t, s: t.estado, entrou }
}

describe('sign-in with e-mail and password', () => {
  it('sends the fields as typed, empties the password and hands the account on', async () => {
    const { t, s, entrou, chamadas } = tela(() => Promise.resolve(CONTA))
    s.email = ' ana@example.com '
    s.senha = 'segredo'
    await t.entrar()
    expect(chamadas).toEqual([{ nome: 'entrar', args: { email: ' ana@example.com ', senha: 'segredo' } }])
    expect(entrou).toHaveBeenCalledWith(CONTA)
    expect(s.senha).toBe('')
    expect(s.ocupado).toBe(false)
  })

  it('a pending account opens the pending panel; continuing hands it on', async () => {
    const pendente = { ...CONTA, pending: true }
    const { t, s, entrou, chamadas } = tela((nome) => Promise.resolve(nome === 'entrar' ? pendente : null))
    s.email = 'ana@example.com'
    s.senha = 'x'
    await t.entrar()
    expect(s.pendente).toEqual(pendente)
    expect(entrou).not.toHaveBeenCalled()
    await t.reenviar()
    expect(chamadas.at(-1)).toEqual({ nome: 'reenviar_confirmacao', args: { email: 'ana@example.com', logado: true } })
    expect(s.reenviado).toBe(true)
    t.continuar()
    expect(entrou).toHaveBeenCalledWith(pendente)
  })

  it.each([
    [falhaDoPortal({ status: 429, segundos: 30 }), ['falha.limitadorEspere', { segundos: 30 }]],
    [falhaDoPortal({ status: 429 }), ['falha.limitador']],
    [falhaDoPortal({ status: 403, pendente: true }), ['falha.naoConfirmada']],
  ])('a refusal %j shows its sentence and keeps the password', async (falha, erro) => {
    const { t, s } = tela(() => Promise.reject(falha))
    s.email = 'ana@example.com'
    s.senha = 'segredo'
    await t.entrar()
    expect(s.erro).toEqual(erro)
    expect(s.senha).toBe('segredo')
    expect(s.ocupado).toBe(false)
  })

  it('does nothing while the button is disabled', async () => {
    const { t, s, chamadas } = tela(() => Promise.resolve(CONTA))
    s.email = 'ana@example.com'
    s.senha = 'x'.repeat(129)
    await t.entrar()
    expect(chamadas).toEqual([])
  })
})

describe('Google sign-in', () => {
  it('a late answer of a cancelled attempt is ignored, even a success', async () => {
    const respostas = [adiada(), adiada()]
    const { t, s, entrou, chamadas } = tela((nome) =>
      nome === 'entrar_com_google' ? respostas[chamadas.filter((c) => c.nome === nome).length - 1].promessa : Promise.resolve(null))
    const google = { id: 'google', nome: 'Google' }
    const primeira = t.provedor(google)
    expect(s.aviso).toEqual(['google.noNavegador'])
    expect(s.googleAberto).toBe(true)
    await t.cancelarGoogle()
    expect([s.ocupado, s.googleAberto, s.aviso]).toEqual([false, false, null])
    const segunda = t.provedor(google)
    respostas[0].resolver(CONTA)
    await primeira
    expect(entrou).not.toHaveBeenCalled()
    expect(s.ocupado).toBe(true)
    respostas[1].resolver(null)
    await segunda
    expect(s.aviso).toEqual(['google.naoConcluida', { provedor: 'Google' }])
    expect([s.ocupado, s.googleAberto]).toEqual([false, false])
    expect(chamadas.map((c) => c.nome)).toEqual(['entrar_com_google', 'cancelar_google', 'entrar_com_google'])
  })

  it('a refused Google sign-in shows google.falhou and clears the notice', async () => {
    const { t, s } = tela(() => Promise.reject(falhaDoPortal({ status: 401 })))
    await t.provedor({ id: 'google', nome: 'Google' })
    expect(s.erro).toEqual(['google.falhou', { provedor: 'Google' }])
    expect(s.aviso).toBe(null)
  })

  it('an invalidated password keeps the account in the panel with the notice', async () => {
    const conta = { ...CONTA, passwordInvalidated: true }
    const { t, s, entrou } = tela(() => Promise.resolve(conta))
    await t.provedor({ id: 'google', nome: 'Google' })
    expect(s.pendente).toEqual(conta)
    expect(s.aviso).toEqual(['google.senhaAntiga', { provedor: 'Google' }])
    expect(entrou).not.toHaveBeenCalled()
  })

  it('Discord only shows a notice', async () => {
    const { t, s, chamadas } = tela(() => Promise.resolve(null))
    await t.provedor({ id: 'discord', nome: 'Discord' })
    expect(s.aviso).toEqual(['provedor.naoFunciona', { provedor: 'Discord' }])
    expect(chamadas).toEqual([])
  })

  it('a cancel that does not reach the core is logged, nothing shown', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { t, s, chamadas } = tela((nome) => (nome === 'cancelar_google' ? Promise.reject('gone') : new Promise(() => {})))
    t.provedor({ id: 'google', nome: 'Google' })
    await t.cancelarGoogle()
    await rodarMicrotarefas()
    expect(s.erro).toBe(null)
    expect(linhas(chamadas)).toEqual(['[google] o cancelamento nao chegou ao Nucleo: gone'])
  })
})

describe('portal links', () => {
  it.each([
    ['esqueciSenha', 'abrir_esqueci_senha', falhaDoPortal({ navegador: true }), ['falha.navegador']],
    ['criarConta', 'abrir_cadastro', falhaDoPortal({ status: 401 }), ['falha.geral']],
  ])('%s calls %s and shows a failure', async (acao, comando, falha, erro) => {
    const { t, s, chamadas } = tela(() => Promise.reject(falha))
    await t[acao]()
    expect(chamadas.map((c) => c.nome)).toEqual([comando])
    expect(s.erro).toEqual(erro)
  })
})
