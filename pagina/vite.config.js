import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { aqui, construcaoComum, nomesDeSaida } from './vite.comum.js'

export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    ...construcaoComum,
    emptyOutDir: true,
    // The polyfill is an inline script, which the page's policy forbids.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: aqui('./index.html'),
      },
      output: nomesDeSaida,
    },
  },
  test: {
    include: ['tests/unit/**/*.test.js'],
    environment: 'node',
  },
})
