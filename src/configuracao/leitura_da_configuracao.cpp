/*
 * Builds the JSON view behind the settings dialog. ler_configuracao lists the monitors, asks
 * whether the game blocks editing, then reads the settings file and passes its texts through
 * valores_do_mapa, which replaces missing or out-of-range settings one by one. A refusal does not
 * stop the view: it travels beside the values, which come from the file when it could be read and
 * are the defaults otherwise. The monitor list is built first because both the defaults and the
 * current values depend on it.
 */
#include "configuracao/leitura_da_configuracao.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "configuracao/impedimento.hpp"
#include "configuracao/tabelas.hpp"
#include "registro/registro.hpp"

namespace orvan::configuracao {

namespace {

bool eh_da_tabela(std::string_view r) {
  return std::find(kResolucoes.begin(), kResolucoes.end(), r) != kResolucoes.end();
}

// The nearest frame limit by absolute difference; the earlier one on a tie.
int32_t quadro_mais_perto(int32_t valor) {
  // Zero and negatives mean no limit. Without this step 0 would land on 60, the nearest entry and
  // the tightest limit.
  if (valor <= 0) valor = 999;
  int32_t melhor = kQuadros.front();
  // For 90 the distances to 60 and 120 are both 30, and the strict comparison keeps 60. For 600,
  // 240 is 360 away and 999 is 399 away, so 240 wins.
  for (int32_t q : kQuadros)
    if (std::llabs(int64_t{valor} - q) < std::llabs(int64_t{valor} - melhor)) melhor = q;
  return melhor;
}

// A non-negative master wins. Otherwise volume is taken as a 0 to 9 scale and turned into a
// percentage: 5 gives 500 / 9 = 55, and 9 gives 100. With neither usable the result is 30. The
// product is formed in 64 bits so that a huge volume cannot overflow before the cap at 100.
int32_t volume_mestre(const MapaDeConfiguracao& mapa) {
  int64_t master = inteiro_de(mapa, "audio", "master", -1);
  if (master < 0) {
    int64_t volume = inteiro_de(mapa, "audio", "volume", -1);
    master = volume >= 0 ? volume * 100 / 9 : 30;
  }
  return static_cast<int32_t>(std::min<int64_t>(master, 100));
}

}  // namespace

Json para_json(const ValoresDaConfiguracao& v) {
  return Json{{"monitor", v.monitor},   {"displaymode", v.displaymode},
              {"nativa", v.nativa},     {"resolucao", v.resolucao},
              {"fpslimit", v.fpslimit}, {"vsync", v.vsync},
              {"preset", v.preset},     {"master", v.master},
              {"sfx", v.sfx},           {"musicvol", v.musicvol},
              {"sound", v.sound},       {"music", v.music},
              {"lang", v.lang}};
}

ValoresDaConfiguracao padroes_para(const std::vector<MonitorDaTela>& monitores) {
  ValoresDaConfiguracao p;
  // Without monitors, monitor and resolucao stay empty and the other members keep their initial
  // values.
  if (!monitores.empty()) {
    p.monitor = monitores.front().device;
    p.resolucao = monitores.front().nativa;
  }
  return p;
}

ValoresDaConfiguracao valores_do_mapa(const MapaDeConfiguracao& mapa, const std::vector<MonitorDaTela>& monitores) {
  ValoresDaConfiguracao v;
  const auto no_arquivo = texto_de(mapa, "video", "monitor");
  std::string nativa_do_monitor;
  if (monitores.empty()) {
    // With no list to check against, the file's own device name is kept, and nativa_do_monitor
    // stays empty for the steps below.
    v.monitor = no_arquivo.value_or("");
  } else {
    auto escolhido = std::find_if(monitores.begin(), monitores.end(),
                                  [&](const MonitorDaTela& m) { return no_arquivo && m.device == *no_arquivo; });
    // A device that is no longer connected falls back to the head of the list, where
    // lista_de_monitores puts the primary monitor if there is one.
    const MonitorDaTela& m = escolhido == monitores.end() ? monitores.front() : *escolhido;
    v.monitor = m.device;
    nativa_do_monitor = m.nativa;
  }

  const auto r = texto_de(mapa, "video", "resolution");
  // A missing nativeres counts as on, so a file with neither key yields the monitor's native size.
  const bool nativa_ligada = inteiro_de(mapa, "video", "nativeres", 1) != 0;
  if (!r || r->empty()) {
    v.resolucao = nativa_ligada ? nativa_do_monitor : "1024x768";
    v.nativa = nativa_ligada;
  } else {
    if (eh_da_tabela(*r))
      v.resolucao = *r;
    else if (auto lida = ler_resolucao(*r))
      v.resolucao = std::string(melhor_resolucao(lida->largura, lida->altura));
    else
      v.resolucao = nativa_do_monitor;
    // The flag survives only if the chosen size really is the native one. With nativeres at 1 and
    // "1280x720" on a 1920x1080 monitor, the size stays 1280x720 and nativa becomes false.
    v.nativa = nativa_ligada && v.resolucao == nativa_do_monitor;
  }

  const int32_t modo = inteiro_de(mapa, "video", "displaymode", 2);
  v.displaymode = modo >= 0 && modo <= 2 ? modo : 2;
  v.fpslimit = quadro_mais_perto(inteiro_de(mapa, "video", "fpslimit", 240));
  v.vsync = inteiro_de(mapa, "video", "vsync", 0) != 0;
  const int32_t preset = inteiro_de(mapa, "video", "preset", -1000);
  // The fallback -1000 lies outside the accepted range and marks a missing preset, which becomes
  // 1. Values from -1 to 3 pass, and others, such as 7, become -1.
  v.preset = preset == -1000 ? 1 : (preset >= -1 && preset <= 3 ? preset : -1);
  v.master = volume_mestre(mapa);
  v.sfx = std::clamp(inteiro_de(mapa, "audio", "sfx", 100), 0, 100);
  v.musicvol = std::clamp(inteiro_de(mapa, "audio", "musicvol", 50), 0, 100);
  v.sound = inteiro_de(mapa, "audio", "sound", 1) != 0;
  v.music = inteiro_de(mapa, "audio", "music", 1) != 0;
  const auto lang = texto_de(mapa, "general", "lang");
  // The dereference is reached only after lang has equalled one of the codes, so it cannot hit an
  // empty optional.
  v.lang = lang == "Eng" || lang == "Spn" || lang == "Por" ? *lang : "Por";
  return v;
}

Json ler_configuracao(const std::vector<MonitorConectado>& conectados) {
  const auto monitores = lista_de_monitores(conectados);
  const std::optional<Impedimento> do_jogo = impedimento_do_jogo();
  const ValoresDaConfiguracao padroes = padroes_para(monitores);

  ValoresDaConfiguracao valores = padroes;
  std::optional<Impedimento> do_arquivo;
  if (auto caminho = caminho_da_configuracao(); !caminho) {
    registrar("[configuracao] sem a pasta do usuario para achar o arquivo");
    do_arquivo = Impedimento::Ilegivel;
  } else if (auto lido = ler_arquivo_com_obstaculos(*caminho); !lido) {
    registrar("[configuracao] o arquivo existe e nao se leu: " + lido.erro());
    do_arquivo = Impedimento::Ilegivel;
  } else if (!*lido) {
    // A file that does not exist is no refusal: an empty map sends each setting to its fallback in
    // valores_do_mapa.
    valores = valores_do_mapa(MapaDeConfiguracao{}, monitores);
  } else {
    // Support's first question when the dialog shows defaults the player did not choose.
    if (const auto& obstaculo = (*lido)->obstaculo)
      registrar("[configuracao] o arquivo tem " + obstaculo->motivo + " na linha " + std::to_string(obstaculo->linha) +
                ": o que ali nao se leu aparece com o valor padrao, e salvar fica recusado");
    // An obstacle leaves do_arquivo empty, so on its own it does not lock the dialog.
    valores = valores_do_mapa(textos_do_documento((*lido)->documento), monitores);
  }

  // When both apply, the game's refusal hides the file's; the file's cause is still in the log
  // from above.
  const std::optional<Impedimento> impedimento = do_jogo ? do_jogo : do_arquivo;
  if (impedimento) registrar("[configuracao] a janela abre travada: " + std::string(nome_de_depuracao(*impedimento)));

  Json lista = Json::array();
  for (const auto& m : monitores)
    lista.push_back({{"device", m.device},
                     {"numero", m.numero},
                     {"principal", m.principal},
                     {"largura", m.largura},
                     {"altura", m.altura},
                     {"nativa", m.nativa}});
  Json proporcoes = Json::array();
  const auto grupos = grupos_de_proporcao();
  // The groups come in the order of kProporcoes, so one index pairs a label with its sizes.
  for (size_t i = 0; i < kProporcoes.size(); ++i)
    proporcoes.push_back({{"rotulo", kProporcoes[i].rotulo}, {"resolucoes", grupos[i]}});
  Json idiomas = Json::array();
  for (const auto& idioma : kIdiomas) idiomas.push_back({{"valor", idioma.codigo}, {"rotulo", idioma.rotulo}});

  Json resposta = Json::object();
  resposta["impedimento"] = impedimento ? Json(std::string(nome_para_a_tela(*impedimento))) : Json(nullptr);
  resposta["monitores"] = std::move(lista);
  resposta["proporcoes"] = std::move(proporcoes);
  resposta["opcoes"] = {{"modos", kModos}, {"quadros", kQuadros}, {"perfis", kPerfis}, {"idiomas", std::move(idiomas)}};
  resposta["valores"] = para_json(valores);
  resposta["padroes"] = para_json(padroes);
  return resposta;
}

}  // namespace orvan::configuracao
