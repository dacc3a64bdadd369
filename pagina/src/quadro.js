// Shared by both pages: the bridge to the native core (commands, channels,
// events), the log bridge, the languages and their texts, and the wait for
// the first paint.

import { pt, en, es } from './mensagens.js'

const SEM_PONTE = 'a ponte do Nucleo nao existe nesta pagina'

// The native shell injects the bridge before any page script runs; read it
// at every use so a page opened without it still loads and fails softly.
function ponte() {
  return typeof window === 'undefined' ? undefined : window.__ORVAN_PONTE__
}

// Calls a native command. Rejects with whatever the command or the shell
// produced: a JSON object for command errors, a text for shell errors.
export function invocar(nome, args = {}) {
  const p = ponte()
  if (!p || typeof p.invoke !== 'function') return Promise.reject(SEM_PONTE)
  try {
    return Promise.resolve(p.invoke(nome, args))
  } catch (erro) {
    return Promise.reject(erro)
  }
}

// Subscribes to a core event; resolves with the function that ends it.
export function escutar(evento, aoChegar) {
  const p = ponte()
  if (!p || typeof p.escutar !== 'function') return Promise.reject(SEM_PONTE)
  try {
    return Promise.resolve(p.escutar(evento, aoChegar))
  } catch (erro) {
    return Promise.reject(erro)
  }
}

// A progress channel: the core numbers its messages from 0 and they may
// arrive out of order, so early ones wait until every earlier one arrived.
export class Canal {
  #aoChegar
  #proximo = 0
  #adiantadas = new Map()

  constructor(aoChegar) {
    this.#aoChegar = aoChegar
    const p = ponte()
    // Without a bridge the channel still exists; the command using it fails.
    this.id = p && typeof p.canal === 'function'
      ? p.canal((indice, mensagem) => this.receber(indice, mensagem))
      : -1
  }

  receber(indice, mensagem) {
    if (!Number.isInteger(indice) || indice < this.#proximo) return
    this.#adiantadas.set(indice, mensagem)
    while (this.#adiantadas.has(this.#proximo)) {
      const proxima = this.#adiantadas.get(this.#proximo)
      this.#adiantadas.delete(this.#proximo)
      this.#proximo += 1
      try {
        this.#aoChegar(proxima)
      } catch (erro) {
        // One bad message must not stall the ones behind it.
        registrarErro('[tela] o canal falhou ao entregar uma mensagem:', erro)
      }
    }
  }

  toJSON() {
    return `__CHANNEL__:${this.id}`
  }
}

// Describes an error value for the log: exceptions as "Name: message",
// texts as themselves, anything else as JSON or, failing that, as a string.
export function descreverErro(erro) {
  if (erro instanceof Error) return `${erro.name}: ${erro.message}`
  if (typeof erro === 'string') return erro
  try {
    const json = JSON.stringify(erro)
    if (json !== undefined) return json
  } catch {
    // circular or BigInt: fall through to the plain conversion
  }
  try {
    return String(erro)
  } catch {
    return Object.prototype.toString.call(erro)
  }
}

// Writes a page failure to the launcher log. Never fails towards its caller.
export function registrarErro(mensagem, ...erro) {
  let texto = mensagem
  try {
    console.error(mensagem, ...erro)
  } catch {
    // a console that throws must not stop the log line
  }
  try {
    if (erro.length > 0) texto = `${mensagem} ${descreverErro(erro[0])}`
  } catch {
    texto = mensagem
  }
  invocar('registrar_da_tela', { texto }).catch(() => {})
}

export const IDIOMAS = Object.freeze(['pt', 'en', 'es'])

export function normalizarIdioma(valor) {
  return IDIOMAS.includes(valor) ? valor : 'en'
}

const ATRIBUTO_LANG = Object.freeze({ pt: 'pt-BR', en: 'en', es: 'es' })

// The document's lang attribute for a language.
export function atributoLang(idioma) {
  return ATRIBUTO_LANG[normalizarIdioma(idioma)]
}

export const MENSAGENS = Object.freeze({
  pt: Object.freeze(pt),
  en: Object.freeze(en),
  es: Object.freeze(es),
})

// The key's text in that language with {name} placeholders filled from
// `valores`; a placeholder without a value stays as written.
export function traduzir(idioma, chave, valores) {
  const tabela = MENSAGENS[idioma]
  const texto = tabela && Object.hasOwn(tabela, chave) ? tabela[chave] : chave
  if (valores == null || typeof valores !== 'object') return texto
  return texto.replace(/\{(\w+)\}/g, (marcador, nome) =>
    Object.hasOwn(valores, nome) ? String(valores[nome]) : marcador,
  )
}

// Resolves after two animation frames, or after 100 ms. A hidden document
// gets no animation frames at all (the splash window stays hidden until its
// page has drawn), so it resolves at once: its layout and fonts are done and
// the first frame comes when the window is shown.
export function esperarPintura() {
  if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return Promise.resolve()
  return new Promise((resolver) => {
    const guarda = setTimeout(resolver, 100)
    const fim = () => {
      clearTimeout(guarda)
      resolver()
    }
    if (typeof requestAnimationFrame !== 'function') return
    requestAnimationFrame(() => requestAnimationFrame(fim))
  })
}
