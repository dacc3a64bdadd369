/*
 * Checks how the main window is shrunk and placed when the monitor's usable area is too small for
 * it. CascoDeTeste supplies the monitor and the current size, ajustar_a_area_util runs against it,
 * and the tests compare the operations it recorded and the "[janela]" lines caught on standard
 * error. The last test covers decimal_curto on its own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "apoio/captura_de_stderr.hpp"
#include "casco_de_teste.hpp"
#include "splash/ajuste_da_janela.hpp"

namespace orvan::splash {
namespace {

using teste::CapturaDeStderr;
using teste::CascoDeTeste;
using Ops = std::vector<std::string>;

// Log lines (message part) that this fit wrote.
std::vector<std::string> linhas_de_janela(const std::string& stderr_) {
  std::vector<std::string> ls;
  size_t i = 0;
  while ((i = stderr_.find("[janela] ", i)) != std::string::npos) {
    size_t fim = stderr_.find('\n', i);
    ls.push_back(stderr_.substr(i, fim - i));
    // If the last line has no newline, fim is npos: substr takes the rest, and the next find from
    // npos ends the loop.
    i = fim;
  }
  return ls;
}

// For 1366x728 at 1.5 the full window is 1350x900, too tall, so the zoom is 728 / 900 = 0.808889,
// the width 1350 * 0.808889 = 1092 and the left edge (1366 - 1092) / 2 = 137. In the tiny area the
// ratio would be 0.5 but stops at 0.75, and the window sits at the area's corner. Past the int32
// range the position stays at the maximum. A zero width or scale leads to no operation and no
// line.
TEST(AjusteDaJanela, TabelaDeAreasUteis) {
  struct Caso {
    const char* nome;
    Monitor monitor;
    Tamanho atual;
    Ops ops;
    std::vector<std::string> linhas;
  } casos[] = {
      {"cabe folgada", {{0, 0, 1920, 1040}, 1.0}, {900, 600}, {}, {}},
      {"1366x728 em escala 1 cabe", {{0, 0, 1366, 728}, 1.0}, {900, 600}, {}, {}},
      {"1366x728 em escala 1.5",
       {{0, 0, 1366, 728}, 1.5},
       {1350, 900},
       {"zoom 0.808889 main", "size 1092x728 main", "position 137,0 main"},
       {"[janela] area util Area { x: 0, y: 0, largura: 1366, altura: 728 } a 1.5x: zoom 0.809"}},
      {"segundo monitor, escala 1.25",
       {{1920, -40, 1280, 680}, 1.25},
       {1125, 750},
       {"zoom 0.906667 main", "size 1020x680 main", "position 2050,-40 main"},
       {"[janela] area util Area { x: 1920, y: -40, largura: 1280, altura: 680 } a 1.25x: zoom 0.907"}},
      {"area minuscula: zoom 0.75, no canto",
       {{100, 50, 450, 300}, 1.0},
       {900, 600},
       {"zoom 0.750000 main", "size 675x450 main", "position 100,50 main"},
       {"[janela] area util Area { x: 100, y: 50, largura: 450, altura: 300 } a 1x: zoom 0.750"}},
      {"ja no tamanho alvo", {{0, 0, 1366, 728}, 1.5}, {1092, 728}, {}, {}},
      {"posicao alem do int32",
       {{std::numeric_limits<int32_t>::max() - 10, 0, 1366, 728}, 1.5},
       {1350, 900},
       {"zoom 0.808889 main", "size 1092x728 main", "position 2147483647,0 main"},
       {"[janela] area util Area { x: 2147483637, y: 0, largura: 1366, altura: 728 } a 1.5x: zoom 0.809"}},
      {"largura zero", {{0, 0, 0, 728}, 1.0}, {900, 600}, {}, {}},
      {"escala zero", {{0, 0, 800, 500}, 0.0}, {900, 600}, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    CascoDeTeste casco;
    casco.monitor_janela = c.monitor;
    casco.tamanho = c.atual;
    CapturaDeStderr stderr_;
    ajustar_a_area_util(casco);
    EXPECT_EQ(casco.operacoes(), c.ops);
    EXPECT_EQ(linhas_de_janela(stderr_.texto()), c.linhas);
  }
}

TEST(AjusteDaJanela, MonitorDaJanelaOuPrimario) {
  {
    CascoDeTeste casco;
    // The window's own monitor is left empty, so the measurements must come from the primary one.
    casco.monitor_primario = Monitor{{0, 0, 1366, 728}, 1.5};
    casco.tamanho = erro("sem tamanho");  // unreadable size: go on
    CapturaDeStderr stderr_;
    ajustar_a_area_util(casco);
    EXPECT_EQ(casco.operacoes(), (Ops{"zoom 0.808889 main", "size 1092x728 main", "position 137,0 main"}));
  }
  {
    CascoDeTeste casco;
    CapturaDeStderr stderr_;
    ajustar_a_area_util(casco);
    EXPECT_TRUE(casco.operacoes().empty());
    EXPECT_EQ(linhas_de_janela(stderr_.texto()),
              std::vector<std::string>{"[janela] sem monitor para medir a area util"});
  }
  {
    CascoDeTeste casco;
    // With no main window there is nothing to fit, and unlike the case of no monitor this is not
    // logged.
    casco.janelas = {"splash"};
    casco.monitor_janela = Monitor{{0, 0, 1366, 728}, 1.5};
    CapturaDeStderr stderr_;
    ajustar_a_area_util(casco);
    EXPECT_TRUE(casco.operacoes().empty());
    EXPECT_TRUE(linhas_de_janela(stderr_.texto()).empty());
  }
}

TEST(AjusteDaJanela, PrimeiraFalhaParaOAjuste) {
  CascoDeTeste casco;
  casco.monitor_janela = Monitor{{0, 0, 1366, 728}, 1.5};
  // The zoom has already been applied when the size fails. It is not undone, and the position is
  // not attempted.
  casco.falhas = {"size main"};
  CapturaDeStderr stderr_;
  ajustar_a_area_util(casco);
  EXPECT_EQ(casco.operacoes(), Ops{"zoom 0.808889 main"});
  EXPECT_EQ(linhas_de_janela(stderr_.texto()),
            std::vector<std::string>{"[janela] nao encolhi a janela para a area util: falhou size main"});
}

TEST(AjusteDaJanela, EscalaNaFormaDecimalMaisCurta) {
  EXPECT_EQ(decimal_curto(1.0), "1");
  EXPECT_EQ(decimal_curto(1.25), "1.25");
  EXPECT_EQ(decimal_curto(1.5), "1.5");
  // 1.1 has no exact binary form; the text is the shortest one that still reads back as the same
  // double.
  EXPECT_EQ(decimal_curto(1.1), "1.1");
  // This is the double right after 1.75, so rounding it to "1.75" would name a different number.
  EXPECT_EQ(decimal_curto(1.7500000000000002), "1.7500000000000002");
}

}  // namespace
}  // namespace orvan::splash
