// The dialog's current values from what the file holds, and the monitor list.
#include <gtest/gtest.h>

#include "configuracao/leitura_da_configuracao.hpp"

namespace orvan::configuracao {
namespace {

// The rectangle is x, y, width and height, and the flag marks the primary monitor. The second list
// places HDMI-1 to the right of DP-1, starting at x 1920.
const std::vector<MonitorConectado> kUmMonitor = {{"DP-1", {0, 0, 1920, 1080}, true}};
const std::vector<MonitorConectado> kDoisMonitores = {{"DP-1", {0, 0, 1920, 1080}, true},
                                                      {"HDMI-1", {1920, 0, 2560, 1440}, false}};

// One row of the table below. The texts leave out the outer braces, which the line-based reader
// does not need to find a section.
struct Caso {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* nome;
  const char* arquivo;  // the file's text
  std::vector<MonitorConectado> monitores;
  Json esperado;  // only the members named here are compared
};

// Values the dialog cannot show are moved to ones it can. An fpslimit of 90 is 30 away from both
// 60 and 120 and takes the first; 100 is nearer to 120. The old volume scale ends at 9, so 4 gives
// 4 * 100 / 9 = 44.4, kept as 44, and it counts when master is absent. A resolution of 1919x1079
// becomes 1600x900, the largest table entry of that shape that fits inside it.
class ValoresDoArquivo : public testing::TestWithParam<Caso> {};

// Runs the whole reading path: text to map, map plus monitor list to dialog values, values to
// JSON.
TEST_P(ValoresDoArquivo, ViramValoresQueODialogoMostra) {
  const Caso& c = GetParam();
  const Json valores =
      para_json(valores_do_mapa(ler_texto_de_configuracao(c.arquivo), lista_de_monitores(c.monitores)));
  // Walks the expected members, not the result, so a row can name just what its case is about;
  // defaults for the others do not disturb it.
  for (const auto& [membro, valor] : c.esperado.items()) EXPECT_EQ(valores[membro], valor) << membro;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Tabela, ValoresDoArquivo, testing::Values(
  Caso{"semNativaNemResolucao", R"("video": {
    "nativeres": 0
  })", kUmMonitor, {{"resolucao", "1024x768"}, {"nativa", false}}},
  Caso{"resolucaoForaDaTabela", R"("video": {
    "resolution": "1919x1079"
  })", kUmMonitor, {{"resolucao", "1600x900"}, {"nativa", false}}},
  Caso{"resolucaoNativaComNativaLigada", R"("video": {
    "resolution": "1920x1080"
  })", kUmMonitor, {{"resolucao", "1920x1080"}, {"nativa", true}}},
  Caso{"resolucaoIlegivelUsaANativa", R"("video": {
    "resolution": "abc"
  })", kUmMonitor, {{"resolucao", "1920x1080"}, {"nativa", true}}},
  Caso{"resolucaoIlegivelSemNativa", R"("video": {
    "resolution": "abc",
    "nativeres": 0
  })", kUmMonitor, {{"resolucao", "1920x1080"}, {"nativa", false}}},
  Caso{"fps0", R"("video": {
    "fpslimit": 0
  })", kUmMonitor, {{"fpslimit", 999}}},
  Caso{"fps90EmpataEFicaComOPrimeiro", R"("video": {
    "fpslimit": 90
  })", kUmMonitor, {{"fpslimit", 60}}},
  Caso{"fps100", R"("video": {
    "fpslimit": 100
  })", kUmMonitor, {{"fpslimit", 120}}},
  Caso{"fpsEnorme", R"("video": {
    "fpslimit": 99999999999
  })", kUmMonitor, {{"fpslimit", 999}}},
  Caso{"volume9", R"("audio": {
    "volume": 9
  })", kUmMonitor, {{"master", 100}}},
  Caso{"volume4", R"("audio": {
    "volume": 4
  })", kUmMonitor, {{"master", 44}}},
  Caso{"masterVenceVolumeEParaEm100", R"("audio": {
    "master": 250,
    "volume": 1,
    "sfx": -4,
    "musicvol": 101
  })", kUmMonitor, {{"master", 100}, {"sfx", 0}, {"musicvol", 100}}},
  Caso{"preset7", R"("video": {
    "preset": 7
  })", kUmMonitor, {{"preset", -1}}},
  Caso{"presetMenos1", R"("video": {
    "preset": -1
  })", kUmMonitor, {{"preset", -1}}},
  Caso{"presetIlegivel", R"("video": {
    "preset": true
  })", kUmMonitor, {{"preset", 1}}},
  Caso{"modoEBandeiras", R"("video": {
    "displaymode": 5,
    "vsync": 2
  },
  "audio": {
    "sound": 0,
    "music": "0"
  })", kUmMonitor, {{"displaymode", 2}, {"vsync", true}, {"sound", false}, {"music", false}}},
  Caso{"idiomaEmMinusculas", R"("general": {
    "lang": "por"
  })", kUmMonitor, {{"lang", "Por"}}},
  Caso{"idioma", R"("general": {
    "lang": "Spn"
  })", kUmMonitor, {{"lang", "Spn"}}},
  Caso{"monitorDesconectadoEscolheOPrincipal", R"("video": {
    "monitor": "DVI-9"
  })", kDoisMonitores, {{"monitor", "DP-1"}, {"resolucao", "1920x1080"}, {"nativa", true}}},
  Caso{"segundoMonitorDaANativaDele", R"("video": {
    "monitor": "HDMI-1"
  })", kDoisMonitores, {{"monitor", "HDMI-1"}, {"resolucao", "2560x1440"}, {"nativa", true}}},
  Caso{"semMonitorOTextoDoArquivoFica", R"("video": {
    "monitor": "DP-3",
    "resolution": "1280x720"
  })", {}, {{"monitor", "DP-3"}, {"resolucao", "1280x720"}, {"nativa", false}}},
  Caso{"semMonitorNemResolucao", "", {}, {{"monitor", ""}, {"resolucao", ""}, {"nativa", true}}}
), [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nome); });
// clang-format on

TEST(ValoresDoArquivo, ArquivoVazioDaOsPadroes) {
  // DP-1 is the primary, so its name and its 1920x1080 are the defaults expected below, not those
  // of the larger HDMI-1.
  const auto monitores = lista_de_monitores(kDoisMonitores);
  // An empty map must give the same values as the defaults. The next check spells out every
  // member, so a changed default shows up there even if both functions change together.
  EXPECT_EQ(valores_do_mapa({}, monitores), padroes_para(monitores));
  EXPECT_EQ(para_json(padroes_para(monitores)),
            Json::parse(R"({"monitor":"DP-1","displaymode":2,"nativa":true,"resolucao":"1920x1080","fpslimit":240,
              "vsync":false,"preset":1,"master":30,"sfx":100,"musicvol":50,"sound":true,"music":true,"lang":"Por"})"));
}

// The primary sits in the middle of the input, so moving it to the front (B, A, C) can be told
// apart from leaving the order alone and from reversing it.
TEST(ListaDeMonitores, OPrincipalVemPrimeiroEOsOutrosNaOrdemDoSistema) {
  const auto lista = lista_de_monitores(
      {{"A", {0, 0, 1280, 1024}, false}, {"B", {0, 0, 3440, 1440}, true}, {"C", {0, 0, 1919, 1079}, false}});
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].device, "B");
  EXPECT_TRUE(lista[0].principal);
  EXPECT_EQ(lista[0].nativa, "3440x1440");
  EXPECT_EQ(lista[1].device, "A");
  EXPECT_FALSE(lista[1].principal);
  EXPECT_EQ(lista[2].device, "C");
  // 1919x1079 is not in the resolution table, so the native size offered is the best entry that
  // fits, not the monitor's real size.
  EXPECT_EQ(lista[2].nativa, "1600x900");
  // Numbers follow the final order, starting at 1: B is number 1 although the system listed it
  // second.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(lista[i].numero, i + 1);
  // No primary at all: the system's order stands.
  EXPECT_EQ(lista_de_monitores({{"A", {}, false}, {"B", {}, false}})[0].device, "A");
}

}  // namespace
}  // namespace orvan::configuracao
