import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

const aqui = (arquivo) => fileURLToPath(new URL(arquivo, import.meta.url))

export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // Every asset is its own file: the page is served from the launcher's
    // own origin and inlining would hide assets from its table.
    assetsInlineLimit: 0,
    // The polyfill is an inline script, which the page's policy forbids.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: aqui('./index.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.js'],
    environment: 'node',
  },
})
