// Draws the Orvan Online logo as SVG and writes imagens/logo.webp.
// The WebP is kept in the repository; run this only to change the picture:
//   node imagens/gerar-logo.mjs
// Everything is geometry (no text), so the result does not depend on the
// fonts installed on the machine that runs it.

import { fileURLToPath } from 'node:url'
import path from 'node:path'
import sharp from 'sharp'

const LARGURA = 344
const ALTURA = 300
const CX = LARGURA / 2
const CY = 128

function ponto(angulo, raio) {
  const a = ((angulo - 90) * Math.PI) / 180
  return `${(CX + raio * Math.cos(a)).toFixed(2)},${(CY + raio * Math.sin(a)).toFixed(2)}`
}

// A star with `pontas` points alternating between two radii.
function estrela(pontas, externo, interno, giro = 0) {
  const pontos = []
  for (let i = 0; i < pontas * 2; i++) {
    pontos.push(ponto(giro + (i * 180) / pontas, i % 2 === 0 ? externo : interno))
  }
  return pontos.join(' ')
}

// Short wedge-shaped rays around the ring.
function raios() {
  const partes = []
  for (let i = 0; i < 24; i++) {
    const angulo = i * 15 + 7.5
    const longo = i % 2 === 0
    partes.push(
      `<polygon points="${ponto(angulo - 1.6, 98)} ${ponto(angulo, longo ? 122 : 110)} ${ponto(angulo + 1.6, 98)}" fill="url(#ouro)" opacity="${longo ? 0.9 : 0.6}"/>`,
    )
  }
  return partes.join('\n    ')
}

const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${LARGURA}" height="${ALTURA}" viewBox="0 0 ${LARGURA} ${ALTURA}">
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
    <radialGradient id="halo" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#ffb347" stop-opacity="0.35"/>
      <stop offset="1" stop-color="#ffb347" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <circle cx="${CX}" cy="${CY}" r="128" fill="url(#halo)"/>
  <g>
    ${raios()}
  </g>
  <circle cx="${CX}" cy="${CY}" r="92" fill="#1a1410" stroke="url(#ouro)" stroke-width="8"/>
  <circle cx="${CX}" cy="${CY}" r="80" fill="none" stroke="#8a5a1c" stroke-width="2"/>
  <polygon points="${estrela(8, 76, 30, 0)}" fill="url(#ouro)" opacity="0.35"/>
  <polygon points="${estrela(4, 74, 20, 0)}" fill="url(#ouro)"/>
  <polygon points="${ponto(0, 40)} ${ponto(90, 28)} ${ponto(180, 40)} ${ponto(270, 28)}" fill="url(#brasa)" stroke="#ffe59a" stroke-width="2"/>
  <polygon points="${ponto(0, 22)} ${ponto(90, 12)} ${ponto(180, 8)} ${ponto(270, 12)}" fill="#ffd9a0" opacity="0.45"/>
  <path d="M ${CX - 150} 258 L ${CX - 24} 258 L ${CX} 246 L ${CX + 24} 258 L ${CX + 150} 258 L ${CX + 24} 264 L ${CX} 276 L ${CX - 24} 264 Z" fill="url(#ouro)"/>
  <polygon points="${CX - 8},261 ${CX},253 ${CX + 8},261 ${CX},269" fill="#b0301c"/>
</svg>`

const destino = path.join(path.dirname(fileURLToPath(import.meta.url)), 'logo.webp')
await sharp(Buffer.from(svg)).webp({ quality: 90, alphaQuality: 100 }).toFile(destino)
console.log(`logo gravado em ${destino}`)
