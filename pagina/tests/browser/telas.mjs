// The main page's screens in Chromium with a scripted bridge: every screen
// and state in the three languages with no text outside its box, axe-core on
// each, a keyboard-only walk, the dialog's focus rules and the title bar.

import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { createRequire } from 'node:module'
import path from 'node:path'
import { CONTA, VISTA, respostasDaTela } from './cenarios.mjs'

const AXE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')
const FOTOS = process.env.ORVAN_FOTOS ? path.resolve(process.env.ORVAN_FOTOS) : null

// Elements whose own text was measured outside its box (or cut), described
// for the failure message. Portal titles in the news list are cut on purpose.
function transbordos(aba) {
  return aba.evaluate(() => {
    const caixas = '.coluna, .noticias, .config, .barra-titulo, .botoes-titulo, button, .seletor-campo'
    const fora = []
    for (const el of document.querySelectorAll('.raiz *')) {
      const temTexto = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '')
      if (!temTexto || el.closest('.titulo-lista, [hidden], .seletor-lista, .so-leitor')) continue
      const r = el.getBoundingClientRect()
      if (r.width === 0 && r.height === 0) continue
      const nome = `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.textContent.trim().slice(0, 50)}"`
      if (getComputedStyle(el).display !== 'inline' && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)) {
        fora.push(`${nome} scrolls ${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight}`)
      }
      const caixa = el.parentElement.closest(caixas)
      if (!caixa) continue
      const c = caixa.getBoundingClientRect()
      if (r.left < c.left - 1 || r.right > c.right + 1 || r.top < c.top - 1 || r.bottom > c.bottom + 1) {
        fora.push(`${nome} at ${Math.round(r.left)},${Math.round(r.top)},${Math.round(r.right)},${Math.round(r.bottom)} outside ${caixa.className} ${Math.round(c.left)},${Math.round(c.top)},${Math.round(c.right)},${Math.round(c.bottom)}`)
      }
    }
    return fora
  })
}

// axe-core's serious and critical violations on the page as it is now.
async function violacoesGraves(aba) {
  if (!(await aba.evaluate(() => typeof window.axe === 'object'))) await aba.evaluate(AXE)
  const resultado = await aba.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }))
  return resultado.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
}

async function conferirTela(aba, rotulo) {
  assert.deepEqual(await transbordos(aba), [], `${rotulo}: text outside its box`)
  assert.deepEqual(await violacoesGraves(aba), [], `${rotulo}: axe`)
}

async function foto(aba, nome) {
  if (FOTOS) await aba.screenshot({ path: path.join(FOTOS, nome) })
}

const FALHA = { status: 0, segundos: 0, configuracao: false, navegador: false, cofre: false, local: false, contrato: false, pendente: false }
const falha = (membros) => ({ ...FALHA, ...membros })

export function registrarCasosDasTelas({ caso, abrir, chamadas, esperarChamada, aba }) {
  const texto = (seletor) => aba.locator(seletor).innerText()
  const focado = () => aba.evaluate(() => {
    const a = document.activeElement
    return a ? (a.dataset.acao ?? a.getAttribute('aria-label') ?? a.getAttribute('placeholder') ?? a.className) : null
  })
  async function abrirPronta(respostas) {
    const r = await abrir('index.html', respostasDaTela(respostas))
    await esperarChamada(aba, 'tela_pronta')
    return r
  }

  for (const idioma of ['pt', 'en', 'es']) {
    caso(`${idioma}: sign-in screen, its errors, the Google notice and the pending panel fit and pass axe`, async () => {
      await abrirPronta({
        idioma_da_tela: { ok: idioma },
        sessao: { falha: falha({ configuracao: true }) },
        entrar: [{ falha: falha({ local: true }) }, { ok: { ...CONTA, pending: true } }],
        entrar_com_google: { segurar: null },
        reenviar_confirmacao: { falha: falha({ status: 429, segundos: 30 }) },
      })
      await aba.fill('input[name="email"]', 'ana@example.com')
      await aba.fill('input[name="senha"]', 'segredo')
      await aba.click('[data-acao="entrar"]')
      await aba.locator('.entrada .mensagem.erro:not(:empty)').waitFor()
      await conferirTela(aba, 'sign-in error')
      await aba.click('[data-provedor="google"]')
      await aba.locator('[data-acao="cancelar-google"]').waitFor()
      await conferirTela(aba, 'Google notice')
      await aba.click('[data-acao="cancelar-google"]')
      await aba.click('[data-acao="entrar"]')
      await aba.locator('.pendente').waitFor()
      await aba.click('.pendente .elo')
      await aba.locator('.pendente .mensagem.erro:not(:empty)').waitFor()
      await conferirTela(aba, 'pending panel')
    })

    caso(`${idioma}: account screen with every message at once, and the news, fit and pass axe`, async () => {
      await abrirPronta({
        idioma_da_tela: { ok: idioma },
        sessao: { ok: { ...CONTA, pending: true, naoGuardada: true } },
        atualizar_jogo: { ok: { estado: 'falha', motivo: 'sem_jogo', jogoInstalado: true } },
        jogar: { falha: { jogo: 'sem_conferencia' } },
        sair: { falha: falha({ cofre: true }) },
        reenviar_confirmacao: { falha: falha({ status: 500 }) },
      })
      await aba.locator('.faixa[data-estado="falha"]').waitFor()
      await aba.click('[data-acao="jogar"]')
      await aba.evaluate(() => window.__emitir('jogo-fechou', { codigo: -1073741819 }))
      await aba.click('.conta .elo:not([data-acao])')
      await aba.click('[data-acao="sair"]')
      await aba.locator('.conta .mensagem.erro:has-text("0xC0000005")').waitFor()
      await aba.waitForFunction(() => document.querySelectorAll('.conta .mensagem.erro:not(:empty)').length === 4)
      await conferirTela(aba, 'account')
    })

    caso(`${idioma}: settings dialog, open, locked and after a refused save, fits and passes axe`, async () => {
      await abrirPronta({
        idioma_da_tela: { ok: idioma },
        sessao: { ok: CONTA },
        ler_configuracao: [{ ok: { ...VISTA, impedimento: 'sem_como_conferir' } }, { ok: VISTA }],
        gravar_configuracao: { falha: { motivo: 'gravacao' } },
      })
      await aba.click('[data-acao="configuracoes"]')
      await aba.locator('.config-bloqueio').waitFor()
      await conferirTela(aba, 'settings locked')
      await aba.evaluate(() => window.__emitir('jogo-fechou', { codigo: 0 }))
      await aba.locator('.config-colunas:not(.trancado)').waitFor()
      await aba.click('.seletor-campo[aria-labelledby="rot-modo"]')
      await conferirTela(aba, 'settings with a list open')
      await aba.keyboard.press('Escape')
      assert.equal(await aba.locator('.config').count(), 1, 'Escape in an open list leaves the dialog open')
      await aba.click('.interruptor[aria-labelledby="rot-vsync"]')
      await aba.click('[data-acao="salvar"]')
      await aba.locator('.config-bloqueio.erro').waitFor()
      await conferirTela(aba, 'settings refused')
    })
  }

  caso('keyboard only: sign in, play, settings, save, sign out', async () => {
    await abrirPronta({
      entrar: { ok: CONTA },
      jogar: { ok: 'com_bilhete' },
      idioma_da_tela: [{ ok: 'en' }, { ok: 'en' }, { ok: 'es' }],
    })
    assert.equal(await focado(), 'Email')
    await foto(aba, 'tela-entrar.png')
    await aba.keyboard.type('ana@example.com')
    await aba.keyboard.press('Tab')
    await aba.keyboard.type('segredo')
    await aba.keyboard.press('Enter')
    await aba.locator('[data-acao="jogar"]:not(:disabled)').waitFor()
    // Tab order on the account screen: play, sign-out, then the title bar.
    await aba.keyboard.press('Tab')
    assert.equal(await focado(), 'jogar')
    await aba.keyboard.press('Enter')
    await aba.locator('[data-acao="jogar"]:has-text("Game open")').waitFor()
    await aba.evaluate(() => window.__emitir('jogo-fechou', { codigo: 0 }))
    await aba.locator('[data-acao="jogar"]:has-text("Play")').waitFor()
    await aba.keyboard.press('Tab')
    assert.equal(await focado(), 'sair')
    await aba.keyboard.press('Tab')
    assert.equal(await focado(), 'configuracoes')
    await aba.keyboard.press('Enter')
    await aba.locator('.config .linha').first().waitFor()
    assert.equal(await aba.getAttribute('[data-acao="configuracoes"]', 'aria-expanded'), 'true')
    assert.equal(await aba.evaluate(() => document.activeElement.classList.contains('config')), true)
    assert.equal(await aba.evaluate(() => document.querySelector('.coluna').inert), true)
    // To the game language, the last selector: every Tab stays in the dialog.
    for (let i = 0; i < 40 && (await aba.evaluate(() => document.activeElement.getAttribute('aria-labelledby'))) !== 'rot-idioma'; i++) {
      await aba.keyboard.press('Tab')
      assert.ok(await aba.evaluate(() => document.querySelector('.config').contains(document.activeElement)))
    }
    await aba.keyboard.press('ArrowDown')
    await aba.keyboard.press('Home')
    await aba.keyboard.press('Enter')
    assert.equal(await texto('.seletor-campo[aria-labelledby="rot-idioma"]'), 'English')
    while (await focado() !== 'salvar') await aba.keyboard.press('Tab')
    await aba.keyboard.press('Enter')
    await aba.waitForFunction(() => !document.querySelector('.config'))
    const gravar = (await chamadas(aba)).find((c) => c.nome === 'gravar_configuracao')
    assert.deepEqual(gravar.args, { mudancas: { lang: 'Eng' } })
    assert.equal(await focado(), 'configuracoes')
    assert.equal(await aba.evaluate(() => document.documentElement.lang), 'es')
    await aba.keyboard.press('Shift+Tab')
    assert.equal(await focado(), 'sair')
    await aba.keyboard.press('Enter')
    await aba.locator('input[name="email"]').waitFor()
    assert.equal((await chamadas(aba)).filter((c) => c.nome === 'sair').length, 1)
  })

  caso('the dialog: Escape and the gear close it, focus returns to the gear, the quality profile moves by arrows', async () => {
    await abrirPronta({ sessao: { ok: CONTA }, ler_configuracao: { ok: { ...VISTA, valores: { ...VISTA.valores, preset: -1 } } } })
    await aba.click('[data-acao="configuracoes"]')
    await aba.locator('.config .cela').first().waitFor()
    // No profile selected: the first button is the one in the Tab order.
    assert.deepEqual(await aba.$$eval('.cela', (b) => b.map((x) => [x.tabIndex, x.getAttribute('aria-checked')])),
      [[0, 'false'], [-1, 'false'], [-1, 'false'], [-1, 'false']])
    await aba.focus('.cela >> nth=0')
    await aba.keyboard.press('ArrowLeft')
    assert.equal(await aba.evaluate(() => document.activeElement.textContent), 'Ultra')
    assert.equal(await aba.getAttribute('.cela >> nth=3', 'aria-checked'), 'true')
    await aba.keyboard.press('Escape')
    await aba.waitForFunction(() => !document.querySelector('.config'))
    assert.equal(await focado(), 'configuracoes')
    assert.equal(await aba.evaluate(() => document.querySelector('.coluna').inert), false)
    await aba.keyboard.press('Enter')
    await aba.locator('.config').waitFor()
    await aba.click('[data-acao="configuracoes"]')
    await aba.waitForFunction(() => !document.querySelector('.config'))
    assert.ok(!(await chamadas(aba)).some((c) => c.nome === 'gravar_configuracao'))
  })

  caso('title bar: drag on the bar, minimise, and close while the dialog is open; the fixed boxes', async () => {
    await abrirPronta({ sessao: { ok: CONTA } })
    // Reached by the keyboard, each button's focus ring is the frame's: 1 pixel, 1 pixel outside.
    const aneis = {}
    for (let i = 0; i < 30 && Object.keys(aneis).length < 3; i++) {
      await aba.keyboard.press('Tab')
      const [acao, anel] = await aba.evaluate(() => {
        const e = document.activeElement
        const s = getComputedStyle(e)
        return [e.dataset.acao, e.matches(':focus-visible') ? `${s.outlineStyle} ${s.outlineWidth} ${s.outlineOffset}` : 'sem foco visivel']
      })
      if (['configuracoes', 'minimizar', 'fechar'].includes(acao)) aneis[acao] = anel
    }
    assert.deepEqual(aneis, { configuracoes: 'solid 1px 1px', minimizar: 'solid 1px 1px', fechar: 'solid 1px 1px' })
    await aba.click('[data-acao="configuracoes"]')
    await aba.locator('.config').waitFor()
    const caixas = await aba.evaluate(() => Object.fromEntries(
      ['.barra-titulo', '.noticias', '.coluna', '.veu-config', '.config', '[data-acao="fechar"]', '[data-acao="minimizar"]', '[data-acao="configuracoes"]']
        .map((s) => {
          const r = document.querySelector(s).getBoundingClientRect()
          return [s, [r.x, r.y, r.width, r.height]]
        })))
    assert.deepEqual(caixas, {
      '.barra-titulo': [0, 0, 900, 35],
      '.noticias': [34, 49, 498, 517],
      '.coluna': [566, 49, 280, 517],
      '.veu-config': [0, 35, 900, 565],
      '.config': [60, 79, 780, 456],
      '[data-acao="fechar"]': [852, 0, 26, 35],
      '[data-acao="minimizar"]': [826, 0, 26, 35],
      '[data-acao="configuracoes"]': [800, 0, 26, 35],
    })
    await aba.click('[data-acao="configuracoes"]')
    await aba.mouse.move(300, 15)
    await aba.mouse.down({ button: 'right' })
    await aba.mouse.up({ button: 'right' })
    await aba.mouse.down()
    await aba.mouse.up()
    await aba.click('[data-acao="minimizar"]')
    await aba.click('[data-acao="configuracoes"]')
    await aba.click('[data-acao="fechar"]')
    await esperarChamada(aba, '__janela__:fechar')
    const janela = (await chamadas(aba)).map((c) => c.nome).filter((n) => n.startsWith('__janela__'))
    assert.deepEqual(janela, ['__janela__:arrastar', '__janela__:minimizar', '__janela__:fechar'])
  })

  caso('10,000 news posts draw only the rows the box can show, and none that it could show is missing', async () => {
    await abrirPronta({ sessao: { ok: CONTA }, noticias: { segurar: null } })
    // Built in the page: that many posts would not fit in its address.
    await aba.evaluate(() => window.__soltar.noticias({
      ok: {
        destaque: { data: '2026-12-01', titulo: 'Highlight', etiqueta: '', resumo: '', arte: null, alt: '' },
        seguintes: Array.from({ length: 10_000 }, (_, i) => ({ data: '2026-11-20', titulo: `Post ${i}` })),
      },
    }))
    await aba.locator('.seguintes > li').first().waitFor()
    const lista = await aba.evaluate(() => {
      const linhas = [...document.querySelectorAll('.seguintes > li')]
      const caixa = document.querySelector('.caixa').getBoundingClientRect()
      return {
        linhas: linhas.length,
        ultima: linhas.at(-1).textContent,
        // The last row drawn starts where the box no longer shows it.
        ultimaEscondida: linhas.at(-1).getBoundingClientRect().top >= caixa.bottom,
        nos: document.querySelectorAll('.noticias *').length,
      }
    })
    assert.ok(lista.linhas < 30, `${lista.linhas} rows drawn`)
    assert.ok(lista.ultima.endsWith(`Post ${lista.linhas - 1}`), lista.ultima)
    assert.ok(lista.ultimaEscondida, 'a row the box could show was not drawn')
    assert.ok(lista.nos < 150, `${lista.nos} nodes in the news panel`)
  })

  caso('the band: channel messages drive it, retry runs again; with reduced motion the checking bar stands still', async () => {
    await abrirPronta({ sessao: { ok: CONTA }, atualizar_jogo: [{ segurar: null }, { ok: { estado: 'atualizado', versao: '1.4.2' } }] })
    const posicao = () => aba.evaluate(async () => {
      const el = document.querySelector('.progresso.pulso > .preenchido')
      const a = getComputedStyle(el).transform
      await new Promise((r) => setTimeout(r, 150))
      return a === getComputedStyle(el).transform ? 'parada' : 'movendo'
    })
    assert.equal(await posicao(), 'movendo')
    await aba.evaluate(() => window.__enviar(0, 1, { estado: 'baixando', bytes: 734003200, total: 1572864000 }))
    assert.equal(await texto('.faixa-texto'), 'Checking the game…', 'message 1 waits for message 0')
    await aba.evaluate(() => window.__enviar(0, 0, { estado: 'verificando' }))
    assert.equal(await texto('.faixa-frase'), 'Updating the game… 700 of 1500 MB')
    assert.equal(await aba.$eval('.preenchido', (e) => e.style.width), '46.7%')
    assert.equal(await texto('[data-acao="jogar"]'), 'UPDATING…')
    await aba.evaluate(() => window.__soltar.atualizar_jogo({ ok: { estado: 'sem_verificacao' } }))
    // The retry button is one of the smaller action buttons: its frame is 10 pixels.
    assert.deepEqual(await aba.$$eval('.faixa .acao > .moldura', (m) => m.map((x) => x.style.getPropertyValue('--e'))), ['10px'])
    await aba.locator('.faixa .acao').click()
    await aba.locator('.faixa[data-estado="atualizado"]').waitFor()
    assert.equal((await chamadas(aba)).filter((c) => c.nome === 'atualizar_jogo').length, 2)
    await foto(aba, 'tela-principal.png')

    await aba.emulateMedia({ reducedMotion: 'reduce' })
    try {
      await abrirPronta({ sessao: { ok: CONTA }, atualizar_jogo: { segurar: null } })
      assert.equal(await posicao(), 'parada')
    } finally {
      await aba.emulateMedia({ reducedMotion: null })
    }
  })

  // Last: the page's clock is Playwright's from here on.
  caso('the band during a download: speed and time left in three languages, hidden when the channel stalls, heard every 10 s', async () => {
    const MIB = 1_048_576
    const ritmo = () => aba.locator('.faixa-ritmo').innerText()
    const ouvido = () => aba.locator('.faixa [role="status"]').innerText()
    await aba.clock.install()
    try {
      for (const [idioma, esperado] of [['pt', '2,5 MB/s · faltam ~2 min'], ['es', '2,5 MB/s · quedan ~2 min'], ['en', '2.5 MB/s · ~2 min left']]) {
        await abrirPronta({ idioma_da_tela: { ok: idioma }, sessao: { ok: CONTA }, atualizar_jogo: { segurar: null } })
        await aba.clock.pauseAt((await aba.evaluate(() => Date.now())) + 1000)
        let indice = 0
        let bytes = 0
        // 2.5 MiB/s of a 300 MiB file, one message every 100 ms.
        const baixar = async (ms) => {
          for (let t = 0; t < ms; t += 100) {
            await aba.clock.runFor(100)
            bytes += MIB / 4
            await aba.evaluate(([i, b, t]) => window.__enviar(0, i, { estado: 'baixando', bytes: b, total: t }), [indice++, bytes, 300 * MIB])
          }
        }
        await aba.evaluate(() => window.__enviar(0, 0, { estado: 'verificando' }))
        await aba.evaluate(() => window.__enviar(0, 1, { estado: 'baixando', bytes: 0, total: 300 * 1_048_576 }))
        indice = 2
        const inicial = await ouvido()
        await baixar(1000)
        assert.equal((await ritmo()).trim(), '', `${idioma}: too few samples yet`)
        await baixar(2000)
        assert.equal(await ritmo(), esperado)
        assert.equal(await ouvido(), inicial, `${idioma}: the live region waits`)
        // axe needs running timers; speed and time stay unless the check takes 4 s.
        const conferir = async () => {
          await aba.clock.resume()
          await conferirTela(aba, `${idioma} downloading`)
        }
        if (idioma !== 'en') {
          await conferir()
          continue
        }
        assert.equal(inicial, 'Updating the game… 0 of 300 MB')
        await foto(aba, 'tela-baixando.png')
        await baixar(7000)
        assert.equal(await ouvido(), 'Updating the game… 25 of 300 MB · 2.5 MB/s · ~2 min left')
        await conferir()
        await aba.clock.pauseAt((await aba.evaluate(() => Date.now())) + 1000)
        // Nothing for 5 s: speed and time go, the band's tick redraws without a message.
        await aba.clock.runFor(5000)
        assert.equal((await ritmo()).trim(), '')
        assert.match(await texto('.faixa-frase'), /^Updating the game… 2\d of 300 MB$/)
        await aba.clock.resume()
        await aba.evaluate(() => window.__soltar.atualizar_jogo({ ok: { estado: 'atualizado', versao: '1.4.2' } }))
        await aba.locator('.faixa[data-estado="atualizado"]').waitFor()
        assert.equal(await ouvido(), 'Game up to date · 1.4.2')
        assert.equal(await aba.locator('.faixa-ritmo').count(), 0)
      }
    } finally {
      await aba.clock.resume()
    }
  })
}
