// Draws the launcher's visual kit from code and writes it to imagens/kit/:
// the tiled textures, the selector's stone, the 20-pixel frame pieces, the
// divider masks (WebP) and the three title-bar icons (SVG). The files are
// kept in the repository; run this only to change a picture:
//   node imagens/gerar-kit.mjs
// Noise comes from SVG turbulence with fixed seeds, so every run gives the
// same pictures.

import { mkdir, writeFile } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import path from 'node:path'
import sharp from 'sharp'

const PASTA = path.join(path.dirname(fileURLToPath(import.meta.url)), 'kit')

// A tile of noisy material: a base colour, a lighter and a darker speckle
// from turbulence. `stitch` makes the noise wrap so tiles meet seamlessly.
function textura({ lado = 100, base, claro, escuro, frequencia = 0.06, semente = 1, oitavas = 4, veios = false }) {
  const veio = veios
    ? `<filter id="v" x="0" y="0" width="100%" height="100%"><feTurbulence type="fractalNoise" baseFrequency="0.01 0.18" numOctaves="2" seed="${semente + 7}" stitchTiles="stitch"/><feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 -2.2 1.2"/></filter><rect width="${lado}" height="${lado}" fill="${escuro}" filter="url(#v)" opacity="0.35"/>`
    : ''
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${lado}" height="${lado}">
  <filter id="n" x="0" y="0" width="100%" height="100%">
    <feTurbulence type="fractalNoise" baseFrequency="${frequencia}" numOctaves="${oitavas}" seed="${semente}" stitchTiles="stitch"/>
    <feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1.6 -0.55"/>
  </filter>
  <filter id="m" x="0" y="0" width="100%" height="100%">
    <feTurbulence type="fractalNoise" baseFrequency="${frequencia * 2.3}" numOctaves="${oitavas}" seed="${semente + 3}" stitchTiles="stitch"/>
    <feColorMatrix type="matrix" values="0 0 0 0 0  0 0 0 0 0  0 0 0 0 0  0 0 0 1.8 -0.75"/>
  </filter>
  <rect width="${lado}" height="${lado}" fill="${base}"/>
  <rect width="${lado}" height="${lado}" fill="${claro}" filter="url(#n)"/>
  <rect width="${lado}" height="${lado}" fill="${escuro}" filter="url(#m)"/>
  ${veio}
</svg>`
}

const TEXTURAS = {
  'f100-t4': { base: '#0e0c0b', claro: '#1d1915', escuro: '#050404', semente: 4 },
  'f100-t7': { base: '#000000', claro: '#3a3430', escuro: '#000000', semente: 7, frequencia: 0.03 },
  'f100-t9': { base: '#3b1410', claro: '#5a2318', escuro: '#1c0806', semente: 9, veios: true },
  'f100-t10': { base: '#56201a', claro: '#7c3424', escuro: '#2a0c08', semente: 10, veios: true },
  'f100-t11': { base: '#b9771c', claro: '#f0b84a', escuro: '#6e3e0c', semente: 11, frequencia: 0.09 },
  'f100-t13': { base: '#26221e', claro: '#3c352e', escuro: '#110f0d', semente: 13 },
  'f100-t16': { base: '#171310', claro: '#2a231c', escuro: '#080606', semente: 16, veios: true },
  'f100-t17': { base: '#141211', claro: '#221e1a', escuro: '#080707', semente: 17, frequencia: 0.08 },
  'd4-stone': { base: '#1b1a1c', claro: '#2d2b2e', escuro: '#0a0a0b', semente: 21, frequencia: 0.05 },
}

const OURO = `<linearGradient id="o" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#e6c680"/><stop offset="0.5" stop-color="#9c7436"/><stop offset="1" stop-color="#4a3216"/>
  </linearGradient>
  <linearGradient id="ol" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#e6c680"/><stop offset="0.5" stop-color="#9c7436"/><stop offset="1" stop-color="#4a3216"/>
  </linearGradient>`

// Frame pieces, drawn for the top-left of a frame; the page mirrors them
// for the right side. Strips are drawn along their length and stretched.
const PECAS = {
  // The outer edge: a bright rule, a dark gap and a thin rule; the inner
  // part of the strip is clear so the content shows through.
  'k20-borda-t': [100, 20, `
  <rect width="100" height="3" fill="url(#o)"/>
  <rect y="3" width="100" height="3" fill="#140f0b"/>
  <rect y="6" width="100" height="1.5" fill="#8a6630"/>`],
  'k20-borda-b': [100, 20, `
  <rect y="17" width="100" height="3" fill="url(#o)"/>
  <rect y="14" width="100" height="3" fill="#140f0b"/>
  <rect y="12.5" width="100" height="1.5" fill="#8a6630"/>`],
  'k20-lat-l': [20, 100, `
  <rect width="3" height="100" fill="url(#ol)"/>
  <rect x="3" width="3" height="100" fill="#140f0b"/>
  <rect x="6" width="1.5" height="100" fill="#8a6630"/>`],
  // Ornaments: a gem between two swept wings.
  'k20-orn-t': [60, 20, `
  <path d="M0 4 Q15 -2 30 1 Q45 -2 60 4 Q45 6 30 7 Q15 6 0 4Z" fill="url(#o)"/>
  <path d="M23 6 L30 0 L37 6 L30 12Z" fill="#2a0d0a" stroke="url(#o)" stroke-width="1.5"/>
  <path d="M27 6 L30 3 L33 6 L30 9Z" fill="#b0301c"/>`],
  'k20-orn-b': [60, 20, `
  <path d="M0 16 Q15 22 30 19 Q45 22 60 16 Q45 14 30 13 Q15 14 0 16Z" fill="url(#o)"/>
  <path d="M23 14 L30 8 L37 14 L30 20Z" fill="#2a0d0a" stroke="url(#o)" stroke-width="1.5"/>
  <path d="M27 14 L30 11 L33 14 L30 17Z" fill="#b0301c"/>`],
  'k20-orn-l': [20, 60, `
  <path d="M4 0 Q-2 15 1 30 Q-2 45 4 60 Q6 45 7 30 Q6 15 4 0Z" fill="url(#ol)"/>
  <path d="M6 23 L12 30 L6 37 L0 30Z" fill="#2a0d0a" stroke="url(#ol)" stroke-width="1.5"/>
  <path d="M6 27 L9 30 L6 33 L3 30Z" fill="#b0301c"/>`],
  // Corners: the two rules meet under a small boss with a stud.
  'k20-canto-tl': [20, 20, `
  <rect width="20" height="3" fill="url(#o)"/><rect width="3" height="20" fill="url(#ol)"/>
  <path d="M3 3 H20 V6 H6 V20 H3Z" fill="#140f0b"/>
  <rect x="6" y="6" width="14" height="1.5" fill="#8a6630"/><rect x="6" y="6" width="1.5" height="14" fill="#8a6630"/>
  <rect x="2.5" y="2.5" width="7" height="7" fill="url(#o)" transform="rotate(45 6 6)"/>
  <circle cx="6" cy="6" r="1.8" fill="#b0301c"/>`],
  'k20-canto-bl': [20, 20, `
  <rect y="17" width="20" height="3" fill="url(#o)"/><rect width="3" height="20" fill="url(#ol)"/>
  <path d="M3 17 H20 V14 H6 V0 H3Z" fill="#140f0b"/>
  <rect x="6" y="12.5" width="14" height="1.5" fill="#8a6630"/><rect x="6" y="0" width="1.5" height="14" fill="#8a6630"/>
  <rect x="2.5" y="10.5" width="7" height="7" fill="url(#o)" transform="rotate(45 6 14)"/>
  <circle cx="6" cy="14" r="1.8" fill="#b0301c"/>`],
}

// Divider masks: only their alpha counts (the page paints the colour).
const MASCARAS = {
  // A rule thick in the middle, thinning to nothing at both ends.
  'w10-borda-t': [200, 10, `
  <linearGradient id="g" x1="0" x2="1"><stop offset="0" stop-opacity="0"/><stop offset="0.5" stop-opacity="1"/><stop offset="1" stop-opacity="0"/></linearGradient>
  <path d="M0 5 Q100 3 200 5 Q100 7 0 5Z" fill="url(#g)"/>
  <rect y="4.5" width="200" height="1" fill="url(#g)"/>`],
  // A small diamond between two dots.
  'w10-orn-t': [30, 10, `
  <path d="M15 0 L21 5 L15 10 L9 5Z" fill="#000"/>
  <circle cx="4" cy="5" r="1.6" fill="#000"/><circle cx="26" cy="5" r="1.6" fill="#000"/>`],
}

// Title-bar icons: a gear, a bar and a cross. The page uses them as masks
// and paints them in the button's colour, so only their shape counts.
const traco = 'fill="none" stroke="currentColor" stroke-linecap="round"'
function engrenagem() {
  const dentes = []
  for (let i = 0; i < 8; i++) {
    dentes.push(`<rect x="7.6" y="0.8" width="2.8" height="3.4" rx="0.6" fill="currentColor" transform="rotate(${i * 45} 9 9)"/>`)
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 18 18">
  ${dentes.join('\n  ')}
  <path d="M3.8 9 a5.2 5.2 0 1 0 10.4 0 a5.2 5.2 0 1 0 -10.4 0 Z M6.8 9 a2.2 2.2 0 1 1 4.4 0 a2.2 2.2 0 1 1 -4.4 0 Z" fill="currentColor" fill-rule="evenodd"/>
</svg>`
}
const ICONES = {
  'icone-engrenagem': engrenagem(),
  'icone-minimizar': `<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" viewBox="0 0 17 17">
  <path d="M3 12.5 H14" ${traco} stroke-width="2"/>
</svg>`,
  'icone-fechar': `<svg xmlns="http://www.w3.org/2000/svg" width="17" height="17" viewBox="0 0 17 17">
  <path d="M4 4 L13 13 M13 4 L4 13" ${traco} stroke-width="2"/>
</svg>`,
}

function svg(largura, altura, corpo) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${largura}" height="${altura}"><defs>${OURO}</defs>${corpo}</svg>`
}

async function webp(nome, texto, opcoes = { quality: 82 }) {
  const destino = path.join(PASTA, `${nome}.webp`)
  await sharp(Buffer.from(texto)).webp(opcoes).toFile(destino)
  return destino
}

await mkdir(PASTA, { recursive: true })
const feitos = []
for (const [nome, t] of Object.entries(TEXTURAS)) feitos.push(await webp(nome, textura(t)))
for (const [nome, [l, a, corpo]] of Object.entries(PECAS)) {
  feitos.push(await webp(nome, svg(l, a, corpo), { quality: 90, alphaQuality: 100 }))
}
for (const [nome, [l, a, corpo]] of Object.entries(MASCARAS)) {
  feitos.push(await webp(nome, svg(l, a, corpo), { lossless: true }))
}
for (const [nome, texto] of Object.entries(ICONES)) {
  const destino = path.join(PASTA, `${nome}.svg`)
  await writeFile(destino, `${texto}\n`)
  feitos.push(destino)
}
console.log(`${feitos.length} pecas gravadas em ${PASTA}`)
