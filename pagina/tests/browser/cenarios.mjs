// Scripted answers for the main page's commands, shared by the browser
// checks: an account, the settings view, news and server state.

export const CONTA = Object.freeze({
  email: 'ana@example.com', short: 'ana@…', pending: false, passwordInvalidated: false, naoGuardada: false,
})

export const VALORES = Object.freeze({
  monitor: '\\\\.\\DISPLAY1', displaymode: 2, nativa: true, resolucao: '1920x1080', fpslimit: 240, vsync: false,
  preset: 1, master: 30, sfx: 100, musicvol: 50, sound: true, music: true, lang: 'Por',
})

export const VISTA = Object.freeze({
  impedimento: null,
  monitores: [
    { device: '\\\\.\\DISPLAY1', numero: 1, principal: true, largura: 1920, altura: 1080, nativa: '1920x1080' },
    { device: '\\\\.\\DISPLAY2', numero: 2, principal: false, largura: 2560, altura: 1440, nativa: '2560x1440' },
  ],
  proporcoes: [
    { rotulo: '4:3', resolucoes: ['1024x768', '1152x864', '1280x960', '1600x1200'] },
    { rotulo: '16:9', resolucoes: ['1366x768', '1280x720', '1600x900', '1920x1080', '2560x1440', '3840x2160'] },
    { rotulo: '16:10', resolucoes: ['1280x800', '1440x900', '1680x1050', '1920x1200', '2560x1600'] },
    { rotulo: '21:9', resolucoes: ['2560x1080', '3440x1440'] },
  ],
  opcoes: {
    modos: [0, 1, 2], quadros: [60, 120, 240, 999], perfis: [0, 1, 2, 3],
    idiomas: [{ valor: 'Eng', rotulo: 'English' }, { valor: 'Spn', rotulo: 'Español' }, { valor: 'Por', rotulo: 'Português Brasileiro' }],
  },
  valores: VALORES,
  padroes: VALORES,
})

// A small picture for the highlight, drawn as an SVG data URL.
const ARTE = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="498" height="517"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
  + '<stop offset="0" stop-color="#3a2a4a"/><stop offset="0.6" stop-color="#7a3a1c"/><stop offset="1" stop-color="#1a0c08"/>'
  + '</linearGradient></defs><rect width="498" height="517" fill="url(#g)"/>'
  + '<path d="M0 330 L90 250 L160 300 L260 190 L360 280 L430 230 L498 270 L498 517 L0 517Z" fill="#120b0a" opacity="0.8"/></svg>',
)}`

export const NOTICIAS = Object.freeze({
  destaque: {
    data: '2026-12-01', titulo: 'The Ember Season begins', etiqueta: 'Update',
    resumo: 'New dungeons below the old harbour, a rebuilt market square and three new bosses to hunt.',
    arte: ARTE, alt: 'A mountain ridge at dusk',
  },
  seguintes: [
    { data: '2026-11-20', titulo: 'Scheduled maintenance on Thursday' },
    { data: '2026-11-02', titulo: 'Winter festival: the lanterns are back' },
  ],
})

export const ESTADO = Object.freeze({ players: 1234, fase: 'Open beta' })

// Answers every command of the main page; `mais` replaces some of them.
export function respostasDaTela(mais = {}) {
  return {
    idioma_da_tela: { ok: 'en' },
    sessao: { ok: null },
    atualizar_jogo: { ok: { estado: 'atualizado', versao: '1.4.2' } },
    noticias: { ok: NOTICIAS },
    estado: { ok: ESTADO },
    jogo_aberto: { ok: false },
    ler_configuracao: { ok: VISTA },
    ...mais,
  }
}
