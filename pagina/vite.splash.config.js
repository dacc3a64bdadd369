// The splash page, built on its own: one classic script with everything it
// needs and its style inside the document, so the first screen waits for as
// few fetches as possible. Runs after the main build, into the same folder.
import { pathToFileURL } from 'node:url'
import { defineConfig } from 'vite'
import { aqui, construcaoComum, nomesDeSaida } from './vite.comum.js'

// Vite writes a module script and a style sheet link; the splash wants a
// deferred classic script (no module graph to resolve) and its style inline.
// Fails the build when Vite's output no longer has the expected shape.
function splashClassico() {
  return {
    name: 'orvan-splash-classico',
    transformIndexHtml: {
      order: 'post',
      handler(html, contexto) {
        let scripts = 0
        let estilos = 0
        const saida = html
          .replace(/<script type="module" crossorigin src="(\/assets\/[^"]+\.js)"><\/script>/g, (_, src) => {
            scripts += 1
            return `<script defer src="${src}"></script>`
          })
          .replace(/<link rel="stylesheet" crossorigin href="\/(assets\/[^"]+\.css)">/g, (_, nome) => {
            const folha = contexto.bundle?.[nome]
            if (!folha || typeof folha.source !== 'string') throw new Error(`splash: folha ${nome} fora do pacote`)
            delete contexto.bundle[nome]
            estilos += 1
            return `<style>${folha.source}</style>`
          })
        if (scripts !== 1 || estilos !== 1 || /type="module"|modulepreload/.test(saida))
          throw new Error(`splash: saida inesperada do Vite (${scripts} scripts, ${estilos} folhas)`)
        return saida
      },
    },
  }
}

// The splash shows one text: its copy of the text tables keeps only the
// splash's own keys, so its script is a fraction of the size to parse.
function textosDoSplash() {
  const tabelas = aqui('./src/mensagens.js')
  return {
    name: 'orvan-textos-do-splash',
    enforce: 'pre',
    async load(id) {
      if (id !== tabelas) return null
      const todas = await import(pathToFileURL(tabelas).href)
      const so = (tabela) =>
        Object.fromEntries(Object.entries(tabela).filter(([chave]) => chave.startsWith('splash.')))
      const partes = ['pt', 'en', 'es'].map((idioma) => {
        if (!todas[idioma]) throw new Error(`splash: tabela ${idioma} ausente`)
        return `export const ${idioma} = ${JSON.stringify(so(todas[idioma]))}`
      })
      return partes.join('\n')
    },
  }
}

export default defineConfig({
  plugins: [textosDoSplash(), splashClassico()],
  base: '/',
  build: {
    ...construcaoComum,
    emptyOutDir: false,
    modulePreload: false,
    cssCodeSplit: false,
    rollupOptions: {
      input: { splash: aqui('./splash.html') },
      output: { ...nomesDeSaida, format: 'iife' },
    },
  },
})
