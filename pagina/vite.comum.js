// What both page builds (vite.config.js, vite.splash.config.js) share: where
// the files go and how they are named, which the launcher's asset table and
// the page's checks rely on.
import { fileURLToPath } from 'node:url'

export const aqui = (arquivo) => fileURLToPath(new URL(arquivo, import.meta.url))

export const construcaoComum = {
  outDir: 'dist',
  target: 'es2022',
  // Every asset is its own file: the page is served from the launcher's
  // own origin and inlining would hide assets from its table.
  assetsInlineLimit: 0,
}

export const nomesDeSaida = {
  entryFileNames: 'assets/[name]-[hash].js',
  chunkFileNames: 'assets/[name]-[hash].js',
  assetFileNames: 'assets/[name]-[hash][extname]',
}
