// Draws the launcher's application icon and writes the files next to this
// script: 32x32.png, 128x128.png, 128x128@2x.png (256 px), icon.ico and
// icon.icns. The outputs are kept in the repository; run this only to change
// the picture (sharp comes from the page's node_modules):
//   cd pagina && npm ci && node ../icons/gerar-icones.mjs
// The emblem is the page logo's ring and four-point star, reduced to shapes
// that still read at 16-32 px. Pure geometry, no text or fonts.

import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'
import { writeFile } from 'node:fs/promises'
import path from 'node:path'

const AQUI = path.dirname(fileURLToPath(import.meta.url))
const sharp = createRequire(path.join(AQUI, '..', 'pagina', 'package.json'))('sharp')

const LADO = 512
const C = LADO / 2

function ponto(angulo, raio) {
  const a = ((angulo - 90) * Math.PI) / 180
  return `${(C + raio * Math.cos(a)).toFixed(2)},${(C + raio * Math.sin(a)).toFixed(2)}`
}

function estrela(pontas, externo, interno) {
  const pontos = []
  for (let i = 0; i < pontas * 2; i++) pontos.push(ponto((i * 180) / pontas, i % 2 === 0 ? externo : interno))
  return pontos.join(' ')
}

// `simples` drops the thin inner ring and the faint eight-point star, which
// only blur into the background at small sizes, and thickens the ring.
function svg(simples) {
  const anel = simples ? 36 : 26
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${LADO}" height="${LADO}" viewBox="0 0 ${LADO} ${LADO}">
  <defs>
    <linearGradient id="ouro" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffe59a"/>
      <stop offset="0.45" stop-color="#e8b84b"/>
      <stop offset="1" stop-color="#8a5a1c"/>
    </linearGradient>
    <radialGradient id="brasa" cx="0.5" cy="0.45" r="0.6">
      <stop offset="0" stop-color="#ff9a3c"/>
      <stop offset="0.5" stop-color="#b0301c"/>
      <stop offset="1" stop-color="#3a0c08"/>
    </radialGradient>
  </defs>
  <rect x="8" y="8" width="${LADO - 16}" height="${LADO - 16}" rx="96" fill="#0d0b0a"/>
  <circle cx="${C}" cy="${C}" r="${200 - anel / 2}" fill="#1a1410" stroke="url(#ouro)" stroke-width="${anel}"/>
  ${simples ? '' : `<circle cx="${C}" cy="${C}" r="160" fill="none" stroke="#8a5a1c" stroke-width="5"/>`}
  ${simples ? '' : `<polygon points="${estrela(8, 150, 60)}" fill="url(#ouro)" opacity="0.35"/>`}
  <polygon points="${estrela(4, simples ? 166 : 150, simples ? 52 : 42)}" fill="url(#ouro)"/>
  <polygon points="${ponto(0, 80)} ${ponto(90, 56)} ${ponto(180, 80)} ${ponto(270, 56)}" fill="url(#brasa)" stroke="#ffe59a" stroke-width="${simples ? 8 : 5}"/>
</svg>`
}

async function png(lado) {
  return sharp(Buffer.from(svg(lado <= 48)), { density: (72 * lado) / LADO })
    .resize(lado, lado)
    .png({ compressionLevel: 9 })
    .toBuffer()
}

// ICO with PNG entries: 6-byte header, 16-byte directory entries, then the PNGs.
function ico(entradas) {
  const cabecalho = Buffer.alloc(6 + 16 * entradas.length)
  cabecalho.writeUInt16LE(0, 0)
  cabecalho.writeUInt16LE(1, 2) // 1 = icon
  cabecalho.writeUInt16LE(entradas.length, 4)
  let deslocamento = cabecalho.length
  entradas.forEach(({ lado, dados }, i) => {
    const e = 6 + 16 * i
    cabecalho.writeUInt8(lado >= 256 ? 0 : lado, e) // 0 means 256
    cabecalho.writeUInt8(lado >= 256 ? 0 : lado, e + 1)
    cabecalho.writeUInt8(0, e + 2) // no palette
    cabecalho.writeUInt8(0, e + 3)
    cabecalho.writeUInt16LE(1, e + 4) // planes
    cabecalho.writeUInt16LE(32, e + 6) // bits per pixel
    cabecalho.writeUInt32LE(dados.length, e + 8)
    cabecalho.writeUInt32LE(deslocamento, e + 12)
    deslocamento += dados.length
  })
  return Buffer.concat([cabecalho, ...entradas.map((e) => e.dados)])
}

// ICNS: big-endian 'icns' + total length, then per entry type + length
// (header included) + PNG bytes.
function icns(entradas) {
  const partes = entradas.map(({ tipo, dados }) => {
    const h = Buffer.alloc(8)
    h.write(tipo, 0, 'ascii')
    h.writeUInt32BE(8 + dados.length, 4)
    return Buffer.concat([h, dados])
  })
  const h = Buffer.alloc(8)
  h.write('icns', 0, 'ascii')
  h.writeUInt32BE(8 + partes.reduce((t, p) => t + p.length, 0), 4)
  return Buffer.concat([h, ...partes])
}

const lados = [16, 32, 48, 128, 256, 512]
const imagens = Object.fromEntries(await Promise.all(lados.map(async (l) => [l, await png(l)])))

const saidas = {
  '32x32.png': imagens[32],
  '128x128.png': imagens[128],
  '128x128@2x.png': imagens[256],
  'icon.ico': ico([16, 32, 48, 256].map((lado) => ({ lado, dados: imagens[lado] }))),
  'icon.icns': icns([
    { tipo: 'ic07', dados: imagens[128] },
    { tipo: 'ic08', dados: imagens[256] },
    { tipo: 'ic09', dados: imagens[512] },
  ]),
}
for (const [nome, dados] of Object.entries(saidas)) {
  await writeFile(path.join(AQUI, nome), dados)
  console.log(`gravado ${nome} (${dados.length} bytes)`)
}
