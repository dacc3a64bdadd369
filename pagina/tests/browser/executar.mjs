// Drives the built page in Debian's Chromium: splash and main page start-up
// against a stand-in bridge, and the security policy the launcher sends.
// Run `npm run build` first (`npm run test:browser` does).

import assert from 'node:assert/strict'
import { readFile, readdir } from 'node:fs/promises'
import { fileURLToPath } from 'node:url'
import path from 'node:path'
import { chromium } from 'playwright-core'
import { servirOutraOrigem, servirPagina } from './servidor.mjs'
import { instalarPonteSimulada } from './ponte-simulada.js'
import { respostasDaTela } from './cenarios.mjs'
import { registrarCasosDasTelas } from './telas.mjs'

const PAGINA = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
const DIST = path.join(PAGINA, 'dist')
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium'
const ESPERA_MS = 10_000

// A 1 x 1 PNG, for the picture cases.
const PNG_BASE64 =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
const PNG = Buffer.from(PNG_BASE64, 'base64')

const casos = []
const caso = (nome, corpo) => casos.push({ nome, corpo })

const politica = (await readFile(path.join(PAGINA, 'politica.txt'), 'utf8')).trim()
const pagina = await servirPagina(DIST, politica)
const outra = await servirOutraOrigem(PNG)
const lancamento = performance.now()
const navegador = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ],
})

console.log(`# chromium started in ${Math.round(performance.now() - lancamento)} ms`)

// One tab for every case: a new tab costs Chromium a new renderer.
const contexto = await navegador.newContext()
contexto.setDefaultTimeout(ESPERA_MS)
const aba = await contexto.newPage()
await aba.addInitScript(instalarPonteSimulada)
let violacoes = []
aba.on('console', (m) => {
  if (/Content Security Policy/i.test(m.text())) violacoes.push(m.text())
})
aba.on('pageerror', (e) => violacoes.push(`pageerror: ${e.message}`))

// Loads `arquivo` at its window's size with the stand-in bridge answering
// `respostas`; collects the policy violations the page reports.
async function abrir(arquivo, respostas) {
  violacoes = []
  await aba.setViewportSize(arquivo === 'splash.html' ? { width: 440, height: 300 } : { width: 900, height: 600 })
  const consulta = new URLSearchParams({ ponte: JSON.stringify(respostas) })
  await aba.goto(`${pagina.origem}/${arquivo}?${consulta}`)
  return { aba, violacoes, fechar: async () => {} }
}

const chamadas = (aba) => aba.evaluate(() => window.__chamadas)
const esperarChamada = (aba, nome) =>
  aba.waitForFunction((n) => window.__chamadas.find((c) => c.nome === n), nome)
const linhasDoRegistro = async (aba) =>
  (await chamadas(aba)).filter((c) => c.nome === 'registrar_da_tela').map((c) => c.args.texto)

caso('the build has the asset names the launcher expects and no inline script', async () => {
  const nomes = await readdir(path.join(DIST, 'assets'))
  const kit = (await readdir(path.join(PAGINA, 'imagens', 'kit'))).map((n) => n.replace(/\.(webp|svg)$/, ''))
  const pecas = kit.map((n) => new RegExp(`^${n}-[^.]+\\.(webp|svg)$`))
  for (const padrao of [/^main-.+\.js$/, /^main-.+\.css$/, /^splash-.+\.js$/, /^logo-.+\.webp$/, ...pecas]) {
    assert.equal(nomes.filter((n) => padrao.test(n)).length, 1, `${padrao}`)
  }
  assert.equal(nomes.filter((n) => n.endsWith('.ttf')).length, 3)
  // Each page is one script; the splash's is classic and its style inline.
  assert.equal(nomes.filter((n) => n.endsWith('.js')).length, 2)
  assert.equal(nomes.filter((n) => n.endsWith('.css')).length, 1)
  for (const html of ['index.html', 'splash.html']) {
    const texto = await readFile(path.join(DIST, html), 'utf8')
    const scripts = [...texto.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)]
    assert.equal(scripts.length, 1, `${html}: one script`)
    const [, atributos, corpo] = scripts[0]
    assert.match(atributos, /\bsrc=/, `${html}: script without src`)
    assert.equal(corpo.trim(), '', `${html}: inline script`)
    assert.doesNotMatch(texto, /modulepreload/, `${html}: nothing to preload`)
  }
  const splash = await readFile(path.join(DIST, 'splash.html'), 'utf8')
  assert.match(splash, /<script defer src="\/assets\/splash-[^"]+\.js"><\/script>/)
  assert.match(splash, /<style>[^<]*font-family:Exocet[^<]*<\/style>/)
  assert.doesNotMatch(splash, /<link rel="stylesheet"/)
  // The splash's script carries its own texts only.
  const [scriptDoSplash] = nomes.filter((n) => /^splash-.+\.js$/.test(n))
  const codigo = await readFile(path.join(DIST, 'assets', scriptDoSplash), 'utf8')
  assert.match(codigo, /splash\.boasVindas/)
  assert.doesNotMatch(codigo, /sessao\.verificando/)
})

caso('splash in Spanish greets BIENVENIDO, sets lang es, signals once fonts and logo are ready', async () => {
  const { aba, violacoes, fechar } = await abrir('splash.html', { idioma_da_tela: { ok: 'es' } })
  try {
    await esperarChamada(aba, 'splash_pronto')
    assert.equal(await aba.locator('#saudacao').innerText(), 'BIENVENIDO')
    assert.equal(await aba.evaluate(() => document.documentElement.lang), 'es')
    const pronto = (await chamadas(aba)).find((c) => c.nome === 'splash_pronto')
    assert.ok(pronto.fontes.includes('Exocet 100 900 loaded'), pronto.fontes.join(', '))
    assert.equal(pronto.logoPronto, true)
    assert.equal(pronto.texto, 'BIENVENIDO')
    assert.deepEqual(await linhasDoRegistro(aba), [])
    const caixa = await aba.locator('#saudacao').boundingBox()
    assert.equal(caixa.y, 206)
    const logo = await aba.locator('#logo').boundingBox()
    assert.deepEqual([logo.x, logo.y, logo.width], [134, 37, 172])
    assert.equal(await aba.evaluate(() => document.scrollingElement.scrollHeight), 300)
    assert.deepEqual(violacoes, [])
  } finally {
    await fechar()
  }
})

caso('splash with a failing idioma_da_tela greets in English and logs one line', async () => {
  const { aba, fechar } = await abrir('splash.html', { idioma_da_tela: { falha: 'command idioma_da_tela not found' } })
  try {
    await esperarChamada(aba, 'splash_pronto')
    assert.equal(await aba.locator('#saudacao').innerText(), 'WELCOME')
    assert.equal(await aba.evaluate(() => document.documentElement.lang), 'en')
    const linhas = await linhasDoRegistro(aba)
    assert.deepEqual(linhas, ['[splash] o Nucleo nao respondeu o idioma: command idioma_da_tela not found'])
  } finally {
    await fechar()
  }
})

caso('splash whose signal fails logs the failure', async () => {
  const { aba, fechar } = await abrir('splash.html', { idioma_da_tela: { ok: 'pt' }, splash_pronto: { falha: 'janela fechada' } })
  try {
    await aba.waitForFunction(() => window.__chamadas.some((c) => c.nome === 'registrar_da_tela'))
    assert.equal(await aba.locator('#saudacao').innerText(), 'BEM-VINDO')
    assert.deepEqual(await linhasDoRegistro(aba), ['[splash] o aviso nao chegou ao Nucleo: janela fechada'])
  } finally {
    await fechar()
  }
})

const CONTA = { email: 'ana@example.com', short: 'ana', pending: false, passwordInvalidated: false, naoGuardada: false }
const casosDaSessao = [
  {
    nome: 'a stored session shows the account',
    respostas: { idioma_da_tela: { ok: 'pt' }, sessao: { ok: CONTA } },
    lang: 'pt-BR', texto: /^SUA CONTA\nConectado como\nana@example.com\n/, registro: [],
  },
  {
    nome: 'no session shows sign-in',
    respostas: { idioma_da_tela: { ok: 'fr' }, sessao: { ok: null } },
    lang: 'en', texto: /^SIGN IN\nSIGN IN\nor\n/, registro: [],
  },
  {
    nome: 'a vault failure warns above sign-in',
    respostas: { idioma_da_tela: { ok: 'es' }, sessao: { falha: { status: 0, segundos: 0, configuracao: false, navegador: false, cofre: true, local: false, contrato: false, pendente: false } } },
    lang: 'es', texto: /^No se pudo leer la sesión guardada en esta computadora. Vuelve a entrar.\nENTRAR\n/, registro: [],
  },
  {
    nome: 'a shell error from sessao counts as a configuration failure',
    respostas: { idioma_da_tela: { falha: { motivo: 'x' } }, sessao: { falha: 'command sessao not found' } },
    lang: 'en', // the language the page is drawn in, not the HTML file's own
    texto: /^Could not confirm your session. If it happens again, reinstall the launcher.\nSIGN IN\n/,
    registro: [
      '[idioma] o Nucleo nao respondeu o idioma: {"motivo":"x"}',
      '[portal] falha fora do formato: command sessao not found',
    ],
  },
]

for (const c of casosDaSessao) {
  caso(`main page: ${c.nome}, then tela_pronta with every font loaded`, async () => {
    const { aba, violacoes, fechar } = await abrir('index.html', respostasDaTela(c.respostas))
    try {
      await esperarChamada(aba, 'tela_pronta')
      const todas = await chamadas(aba)
      const pronta = todas.find((x) => x.nome === 'tela_pronta')
      assert.equal(todas[0].nome, 'idioma_da_tela')
      assert.deepEqual(todas.map((x) => x.nome).filter((n) => ['idioma_da_tela', 'sessao', 'tela_pronta'].includes(n)), ['idioma_da_tela', 'sessao', 'tela_pronta'])
      assert.match(pronta.texto.replace(/\n+/g, '\n'), c.texto)
      assert.equal(pronta.fontes.length, 3)
      for (const f of pronta.fontes) assert.match(f, / loaded$/)
      assert.equal(await aba.evaluate(() => document.documentElement.lang), c.lang)
      assert.deepEqual(await linhasDoRegistro(aba), c.registro)
      const tamanho = await aba.evaluate(() => [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight])
      assert.deepEqual(tamanho, [900, 600])
      assert.deepEqual(violacoes, [])
    } finally {
      await fechar()
    }
  })
}

caso('main page shows the session check message and signals only after the check answered', async () => {
  const { aba, fechar } = await abrir('index.html', respostasDaTela({ sessao: { segurar: null } }))
  try {
    await aba.waitForFunction(() => window.__soltar.sessao)
    await aba.locator('[data-sessao="verificando"]').waitFor()
    assert.equal(await aba.locator('.coluna .conteudo').innerText(), 'Checking your session…')
    // Fonts and paint have had every chance to finish: still no signal.
    await aba.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))))
    assert.ok(!(await chamadas(aba)).some((c) => c.nome === 'tela_pronta'))
    await aba.evaluate(() => window.__soltar.sessao())
    await esperarChamada(aba, 'tela_pronta')
    assert.match(await aba.locator('.coluna .conteudo').innerText(), /^SIGN IN\n/)
  } finally {
    await fechar()
  }
})

caso('the policy blocks another origin but shows a data: picture', async () => {
  const { aba, violacoes, fechar } = await abrir('splash.html', { idioma_da_tela: { ok: 'en' } })
  try {
    await esperarChamada(aba, 'splash_pronto')
    const resultado = await aba.evaluate(async ({ outra, png }) => {
      const carregar = (src) => new Promise((resolver) => {
        const img = new Image()
        img.onload = () => resolver(img.naturalWidth)
        img.onerror = () => resolver('erro')
        img.src = src
        document.body.append(img)
      })
      let busca
      try {
        await fetch(`${outra}/dados.json`)
        busca = 'passou'
      } catch (erro) {
        busca = erro.name
      }
      const propria = await fetch('/splash.html').then((r) => r.status, () => 'erro')
      return {
        busca,
        propria,
        dados: await carregar(`data:image/png;base64,${png}`),
        externa: await carregar(`${outra}/foto.png`),
      }
    }, { outra: outra.origem, png: PNG_BASE64 })
    assert.deepEqual(resultado, { busca: 'TypeError', propria: 200, dados: 1, externa: 'erro' })
    assert.deepEqual(outra.recebidos, [])
    assert.equal(violacoes.filter((v) => v.includes('connect-src')).length, 1, violacoes.join('\n'))
    assert.equal(violacoes.filter((v) => v.includes('img-src')).length, 1, violacoes.join('\n'))
  } finally {
    await fechar()
  }
})

caso('the policy refuses an inline script', async () => {
  const { aba, violacoes, fechar } = await abrir('splash.html', { idioma_da_tela: { ok: 'en' } })
  try {
    await esperarChamada(aba, 'splash_pronto')
    const correu = await aba.evaluate(() => {
      window.__inline = false
      const s = document.createElement('script')
      s.textContent = 'window.__inline = true'
      document.body.append(s)
      return window.__inline
    })
    assert.equal(correu, false)
    assert.equal(violacoes.filter((v) => v.includes('script-src')).length, 1, violacoes.join('\n'))
  } finally {
    await fechar()
  }
})

registrarCasosDasTelas({ caso, abrir, chamadas, esperarChamada, linhasDoRegistro, aba })

let aprovados = 0
let reprovados = 0
try {
  for (const { nome, corpo } of casos) {
    try {
      const inicio = performance.now()
      await corpo()
      aprovados += 1
      console.log(`ok - ${nome} (${Math.round(performance.now() - inicio)} ms)`)
    } catch (erro) {
      reprovados += 1
      console.log(`FALHOU - ${nome}\n  ${String(erro?.stack ?? erro).split('\n').join('\n  ')}`)
    }
  }
} finally {
  await navegador.close()
  await pagina.fechar()
  await outra.fechar()
}
console.log(`${aprovados} passed, ${reprovados} failed`)
process.exitCode = reprovados === 0 ? 0 : 1
