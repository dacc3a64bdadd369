import { describe, expect, it } from 'vitest'
import { IDIOMAS, MENSAGENS, atributoLang, normalizarIdioma, traduzir } from '../../src/quadro.js'

const PLACEHOLDERS = [
  'segundos', 'provedor', 'codigo', 'baixado', 'total', 'versao', 'numero', 'valor', 'minutos', 'horas', 'velocidade', 'restante',
]
const marcadores = (texto) => [...texto.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort()

describe('message tables', () => {
  it('hold the same 132 keys, in the same order, in every language', () => {
    const chaves = Object.keys(MENSAGENS.pt)
    expect(chaves).toHaveLength(132)
    expect(new Set(chaves).size).toBe(132)
    expect(Object.keys(MENSAGENS.en)).toEqual(chaves)
    expect(Object.keys(MENSAGENS.es)).toEqual(chaves)
    expect(Object.keys(MENSAGENS)).toEqual(IDIOMAS)
  })

  it('give every key a text with the same known placeholders in every language', () => {
    for (const chave of Object.keys(MENSAGENS.pt)) {
      const doPt = marcadores(MENSAGENS.pt[chave])
      for (const idioma of IDIOMAS) {
        const texto = MENSAGENS[idioma][chave]
        expect(typeof texto === 'string' && texto.length > 0, `${idioma} ${chave}`).toBe(true)
        expect(marcadores(texto), `${idioma} ${chave}`).toEqual(doPt)
        for (const nome of marcadores(texto)) expect(PLACEHOLDERS).toContain(nome)
      }
    }
  })

  it('keep accents and typographic characters', () => {
    expect(MENSAGENS.pt['sessao.verificando']).toBe('Verificando a sessão…')
    expect(MENSAGENS.en['faixa.atualizado']).toBe('Game up to date · {versao}')
    expect(MENSAGENS.pt['conta.guardada']).toContain(' — ')
    expect(MENSAGENS.es['splash.boasVindas']).toBe('Bienvenido')
    expect(MENSAGENS.pt['provedor.apple']).toBe('Entrar com a {provedor}')
    for (const idioma of IDIOMAS) expect(MENSAGENS[idioma]['noticias.meses'].split(' ')).toHaveLength(12)
  })

  it('cannot be changed at run time', () => {
    expect(Object.isFrozen(MENSAGENS.en)).toBe(true)
  })
})

describe('traduzir', () => {
  it.each([
    ['en', 'falha.limitadorEspere', undefined, 'Too many attempts. Wait {segundos}s.'],
    ['pt', 'falha.limitadorEspere', {}, 'Tentativas demais. Espere {segundos}s.'],
    ['es', 'falha.limitadorEspere', { segundos: 30 }, 'Demasiados intentos. Espera 30s.'],
    ['en', 'faixa.baixando', { baixado: '1.5' }, 'Updating the game… 1.5 of {total} MB'],
    ['en', 'faixa.baixando', { baixado: 0, total: 12 }, 'Updating the game… 0 of 12 MB'],
    ['pt', 'provedor.apple', { provedor: 'Apple', outro: 'x' }, 'Entrar com a Apple'],
    ['en', 'conta.fechouComCodigo', { codigo: null }, 'The game closed with an error (code null). If it happens again, reinstall the game.'],
  ])('%s %s %j', (idioma, chave, valores, esperado) => {
    expect(traduzir(idioma, chave, valores)).toBe(esperado)
  })

  it('does not take placeholder values from the prototype chain', () => {
    expect(traduzir('en', 'config.versao', Object.create({ versao: '9' }))).toBe('Version {versao}')
  })
})

describe('languages', () => {
  it.each([
    ['pt', 'pt', 'pt-BR'],
    ['en', 'en', 'en'],
    ['es', 'es', 'es'],
    ['fr', 'en', 'en'],
    ['PT', 'en', 'en'],
    ['pt-BR', 'en', 'en'],
    ['', 'en', 'en'],
    [null, 'en', 'en'],
    [undefined, 'en', 'en'],
    [1, 'en', 'en'],
  ])('%j normalises to %s (lang %s)', (valor, idioma, lang) => {
    expect(normalizarIdioma(valor)).toBe(idioma)
    expect(atributoLang(normalizarIdioma(valor))).toBe(lang)
  })
})
