#include <gtest/gtest.h>

#include "configuracao/tabelas.hpp"

namespace orvan::configuracao {
namespace {

TEST(TabelasDaConfiguracao, LeituraDeResolucao) {
  EXPECT_EQ(ler_resolucao("1920x1080"), (Resolucao{1920, 1080}));
  EXPECT_EQ(ler_resolucao("08x06"), (Resolucao{8, 6}));
  EXPECT_EQ(ler_resolucao("99999x99999"), (Resolucao{99999, 99999}));
  for (std::string_view ruim : {"1920X1080", "1920 x 1080", "0x600", "800x0", "123456x1", "1x123456", "x600", "800x",
                                "800x600x1", "-800x600", "", "800", "1e3x600"})
    EXPECT_EQ(ler_resolucao(ruim), std::nullopt) << ruim;
}

TEST(TabelasDaConfiguracao, MelhorEntradaDaTabela) {
  struct Caso {
    uint32_t largura, altura;
    std::string_view esperada;
  };
  const Caso casos[] = {
      {1920, 1080, "1920x1080"},  // exact
      {1910, 970, "1910x970"},    // the odd entry is exact too
      {1920, 970, "1910x970"},    // same shape, fits
      {1360, 768, "1280x720"},    // same shape beats the larger 1280x768
      {1300, 1000, "1280x960"},   // same shape beats the larger 1280x1024
      {3000, 2000, "2560x1600"},  // no entry of that shape: the largest that fits
      {640, 480, "800x600"},      // nothing fits: the smallest
      {0, 0, "800x600"},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(melhor_resolucao(c.largura, c.altura), c.esperada) << c.largura << "x" << c.altura;
}

TEST(TabelasDaConfiguracao, GruposDeProporcao) {
  auto g = grupos_de_proporcao();
  using V = std::vector<std::string_view>;
  EXPECT_EQ(g[0], (V{"1024x768", "1152x864", "1280x960", "1600x1200"}));
  EXPECT_EQ(g[1], (V{"1366x768", "1280x720", "1600x900", "1920x1080", "2560x1440", "3840x2160"}));
  EXPECT_EQ(g[2], (V{"1280x800", "1440x900", "1680x1050", "1920x1200", "2560x1600"}));
  EXPECT_EQ(g[3], (V{"2560x1080", "3440x1440"}));
}

}  // namespace
}  // namespace orvan::configuracao
