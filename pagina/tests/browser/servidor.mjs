// Tiny static server for the built page, sending the launcher's security
// policy with every reply, as the native shell does.

import http from 'node:http'
import { readFile } from 'node:fs/promises'
import path from 'node:path'

const TIPOS = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.ttf': 'font/ttf',
  '.webp': 'image/webp',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

function escutar(servidor) {
  return new Promise((resolver, rejeitar) => {
    servidor.once('error', rejeitar)
    servidor.listen(0, '127.0.0.1', () => resolver(servidor.address().port))
  })
}

// Serves `pasta` on 127.0.0.1 with `politica` as Content-Security-Policy.
export async function servirPagina(pasta, politica) {
  const raiz = path.resolve(pasta)
  const servidor = http.createServer(async (pedido, resposta) => {
    const caminho = decodeURIComponent(new URL(pedido.url, 'http://x').pathname)
    const arquivo = path.resolve(raiz, `.${caminho}`)
    if (!arquivo.startsWith(raiz + path.sep)) {
      resposta.writeHead(403).end()
      return
    }
    try {
      const corpo = await readFile(arquivo)
      resposta.writeHead(200, {
        'Content-Type': TIPOS[path.extname(arquivo)] ?? 'application/octet-stream',
        'Content-Security-Policy': politica,
        'Cache-Control': 'no-store',
      })
      resposta.end(corpo)
    } catch {
      resposta.writeHead(404, { 'Content-Security-Policy': politica }).end()
    }
  })
  const porta = await escutar(servidor)
  return { origem: `http://127.0.0.1:${porta}`, fechar: () => fechar(servidor) }
}

// Another origin that would answer anything, CORS included, and counts the
// requests that reach it.
export async function servirOutraOrigem(png) {
  const recebidos = []
  const servidor = http.createServer((pedido, resposta) => {
    recebidos.push(pedido.url)
    const imagem = pedido.url.endsWith('.png')
    resposta.writeHead(200, {
      'Content-Type': imagem ? 'image/png' : 'application/json',
      'Access-Control-Allow-Origin': '*',
    })
    resposta.end(imagem ? png : '{"ok":true}')
  })
  const porta = await escutar(servidor)
  return { origem: `http://127.0.0.1:${porta}`, recebidos, fechar: () => fechar(servidor) }
}

function fechar(servidor) {
  servidor.closeAllConnections()
  return new Promise((resolver) => servidor.close(() => resolver()))
}
