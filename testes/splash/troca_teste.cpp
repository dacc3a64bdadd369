/*
 * Tests the hand-over from the splash to the main window. espera_da_troca is checked as pure
 * arithmetic on fixed instants, while trocar runs on the real clock against CascoDeTeste. For
 * trocar the tests look at the recorded operations, the final state in Abertura and the "[splash]"
 * lines on standard error.
 */
#include <gtest/gtest.h>

#include <thread>

#include "apoio/captura_de_stderr.hpp"
#include "casco_de_teste.hpp"
#include "plataforma/relogio.hpp"
#include "splash/troca.hpp"

namespace orvan::splash {
namespace {

using namespace std::chrono_literals;
using teste::CapturaDeStderr;
using teste::CascoDeTeste;
using Ops = std::vector<std::string>;

TEST(EsperaDaTroca, Tabela) {
  const auto t0 = plataforma::Instante{} + 1h;
  // The 8000 ms ceiling counts from the start, the 1000 ms minimum from when the splash appeared.
  // A splash seen at 1700 has been up 300 ms at 2000, so 700 remain. One seen at 7500 would need
  // 900 more at 7600, but the ceiling leaves 400 and wins. Without a splash the minimum does not
  // apply, and a ceiling already past gives 0, not a negative wait.
  const Prazos prazos{8000ms, 1000ms};
  struct Caso {
    const char* nome;
    EstadoDoSplash estado;
    std::chrono::milliseconds desde_o_inicio;
    Motivo motivo;
    std::chrono::milliseconds espera;
  } casos[] = {
      {"teto, sem splash", NaoApareceu{}, 2000ms, Motivo::Teto, 6000ms},
      {"teto, splash na tela", Apareceu{t0 + 1000ms}, 2000ms, Motivo::Teto, 6000ms},
      {"teto passado", NaoApareceu{}, 9000ms, Motivo::Teto, 0ms},
      {"pronta sem splash", NaoApareceu{}, 500ms, Motivo::PrincipalPronta, 0ms},
      {"pronta 300 ms depois do splash", Apareceu{t0 + 1700ms}, 2000ms, Motivo::PrincipalPronta, 700ms},
      {"pronta aos 5 s", Apareceu{t0 + 500ms}, 5000ms, Motivo::PrincipalPronta, 0ms},
      {"pronta perto do teto", Apareceu{t0 + 7500ms}, 7600ms, Motivo::PrincipalPronta, 400ms},
      {"ja trocado", Trocado{}, 100ms, Motivo::Teto, 0ms},
  };
  for (const auto& c : casos)
    EXPECT_EQ(espera_da_troca(c.estado, t0, t0 + c.desde_o_inicio, c.motivo, prazos), c.espera) << c.nome;
}

TEST(Troca, MostraAPrincipalEFechaOSplashUmaVezSo) {
  CascoDeTeste casco;
  // The default 900x600 window fits here, so fitting it to the area would add no zoom, size or
  // position to the operations expected below.
  casco.monitor_janela = Monitor{{0, 0, 1920, 1040}, 1.0};
  Abertura abertura(plataforma::agora_monotonico());
  abertura.estado = Apareceu{plataforma::agora_monotonico()};
  CapturaDeStderr stderr_;
  // Several threads race for the hand-over; exactly one does it.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] { trocar(abertura, casco, Motivo::PrincipalPronta, Prazos{60000ms, 0ms}); });
  // The state is read below without a lock, so all the threads must have finished first.
  for (auto& t : threads) t.join();
  // The order matters: the main window is shown before the splash closes, so the screen is not
  // left empty in between.
  EXPECT_EQ(casco.operacoes(), (Ops{"show main", "focus main", "close splash"}));
  EXPECT_TRUE(std::holds_alternative<Trocado>(abertura.estado));
  const std::string err = stderr_.texto();
  EXPECT_NE(err.find("[splash] troca aos "), std::string::npos);
  EXPECT_NE(err.find(" ms por principal pronta; splash na tela por "), std::string::npos) << err;
  // The first and last match are at the same place, so the line was written once although four
  // threads called trocar.
  EXPECT_EQ(err.find("[splash] troca aos "), err.rfind("[splash] troca aos "));
}

TEST(Troca, FalhasDeJanelaViramLinhasEATrocaTermina) {
  CascoDeTeste casco;
  casco.monitor_janela = Monitor{{0, 0, 1920, 1040}, 1.0};
  // Failing to show the main window must not keep the splash from being closed, nor the state from
  // reaching Trocado; the two error lines below prove both calls were tried.
  casco.falhas = {"show main", "close splash", "focus main"};
  Abertura abertura(plataforma::agora_monotonico());
  CapturaDeStderr stderr_;
  trocar(abertura, casco, Motivo::Teto, Prazos{0ms, 1000ms});
  EXPECT_TRUE(std::holds_alternative<Trocado>(abertura.estado));
  const std::string err = stderr_.texto();
  EXPECT_NE(err.find(" ms por teto; splash nunca apareceu\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[splash] a janela principal nao apareceu: falhou show main\n"), std::string::npos);
  EXPECT_NE(err.find("[splash] o splash nao fechou: falhou close splash\n"), std::string::npos);
  EXPECT_EQ(err.find("focus"), std::string::npos);  // a failed focus is not reported
}

TEST(Troca, JanelasAusentesSaoPuladas) {
  CascoDeTeste casco;
  // Neither window exists. The hand-over still counts as done, and the missing main window is not
  // reported as one that failed to appear.
  casco.janelas = {};
  Abertura abertura(plataforma::agora_monotonico());
  CapturaDeStderr stderr_;
  trocar(abertura, casco, Motivo::PrincipalPronta, Prazos{});
  EXPECT_TRUE(casco.operacoes().empty());
  EXPECT_TRUE(std::holds_alternative<Trocado>(abertura.estado));
  EXPECT_EQ(stderr_.texto().find("nao apareceu"), std::string::npos);
}

}  // namespace
}  // namespace orvan::splash
