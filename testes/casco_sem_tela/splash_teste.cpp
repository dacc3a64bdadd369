// The splash hand-over through orvan-nucleo's simulated windows, with the
// ceiling and the splash minimum shortened. Orderings, not clock figures.
#include <gtest/gtest.h>

#include <regex>

#include "apoio/nucleo_filho.hpp"

namespace orvan {
namespace {

using Json = nlohmann::ordered_json;
using teste::NucleoFilho;

// Builds the output line of an operation that carries no arguments. Operations with extra members,
// such as size or position, are spelled out in the tests.
Json op(const char* janela, const char* operacao) { return {{"janela", janela}, {"op", operacao}}; }

// "[splash] troca aos N ms por MOTIVO; ..." read from the log file.
struct Troca {
  long aos = -1;
  std::string motivo;
  long na_tela = -1;  // -1: "splash nunca apareceu"
};

// Waits for the hand-over to be logged before reading the file, since the lines come from another
// process. It returns a value, so it can only use EXPECT: gtest's ASSERT needs a void function.
Troca ler_troca(NucleoFilho& nucleo) {
  EXPECT_TRUE(nucleo.esperar_log("[splash] troca aos "));
  Troca t;
  int n = 0;
  const std::regex forma(
      R"(^\[splash\] troca aos (\d+) ms por (teto|principal pronta); (splash nunca apareceu|splash na tela por (\d+) ms)$)");
  for (const auto& l : nucleo.mensagens_do_arquivo()) {
    std::smatch m;
    // The prefix stops before "aos" so that a malformed hand-over line is still counted and fails
    // the match below.
    if (!l.starts_with("[splash] troca")) continue;
    ++n;
    EXPECT_TRUE(std::regex_match(l, m, forma)) << l;
    // After a failed match there are no groups, and stol on an empty string would throw.
    if (m.empty()) continue;
    t.aos = std::stol(m[1]);
    t.motivo = m[2];
    // Group 4 takes part only in the "na tela por" alternative; otherwise na_tela keeps its -1.
    if (m[4].matched) t.na_tela = std::stol(m[4]);
  }
  EXPECT_EQ(n, 1);
  return t;
}

// Both sides are parsed again as plain json, which sorts its keys, so the order of members does
// not affect the count. It sees only what has arrived, so wait for a later line first.
size_t contar(NucleoFilho& nucleo, const Json& linha) {
  size_t n = 0;
  for (const auto& j : nucleo.saida())
    if (nlohmann::json::parse(j.dump()) == nlohmann::json::parse(linha.dump())) ++n;
  return n;
}

TEST(Splash, PrincipalProntaLogoDepoisDoSplashEsperaOMinimo) {
  // The one-minute ceiling stays out of the way, leaving the 1500 ms minimum as the only thing
  // that can delay the hand-over.
  NucleoFilho nucleo({"--teto-ms", "60000", "--splash-minimo-ms", "1500", "--area", "0,0,1366x728", "--escala", "1.5"});
  EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("splash_pronto"))), nullptr);
  auto splash = nucleo.esperar_saida(op("splash", "show"));
  ASSERT_TRUE(splash);
  int pronta = nucleo.chamar("tela_pronta");
  // The main window is fitted while still hidden, before the command answers.
  auto zoom = nucleo.processo().esperar(
      teste::Fluxo::Saida, [](const std::string& l) { return l.find("\"op\":\"zoom\"") != std::string::npos; });
  // At scale 1.5 the 900x600 window would need 1350x900, but the area is 728 high: 728 / 900 gives
  // zoom 0.809 and a width of 1350 * 728 / 900 = 1092. Centring leaves x = (1366 - 1092) / 2 =
  // 137.
  auto tamanho = nucleo.esperar_saida({{"janela", "main"}, {"op", "size"}, {"largura", 1092}, {"altura", 728}});
  auto posicao = nucleo.esperar_saida({{"janela", "main"}, {"op", "position"}, {"x", 137}, {"y", 0}});
  auto resposta = nucleo.indice_da_resposta(pronta);
  auto mostrar = nucleo.esperar_saida(op("main", "show"));
  auto focar = nucleo.esperar_saida(op("main", "focus"));
  auto fechar = nucleo.esperar_saida(op("splash", "close"));
  ASSERT_TRUE(zoom && tamanho && posicao && resposta && mostrar && focar && fechar);
  EXPECT_LT(*splash, *zoom);
  EXPECT_LT(*zoom, *tamanho);
  EXPECT_LT(*tamanho, *posicao);
  EXPECT_LT(*posicao, *resposta);
  // The command answered at once; the hand-over waited for the minimum.
  EXPECT_LT(*resposta, *mostrar);
  EXPECT_LT(*mostrar, *focar);
  EXPECT_LT(*focar, *fechar);

  Troca t = ler_troca(nucleo);
  EXPECT_EQ(t.motivo, "principal pronta");
  EXPECT_GE(t.na_tela, 1500);
  // The second fit, during the hand-over, found the size already set.
  EXPECT_EQ(contar(nucleo, {{"janela", "main"}, {"op", "size"}, {"largura", 1092}, {"altura", 728}}), 1u);
  auto ls = nucleo.mensagens_do_arquivo();
  EXPECT_EQ(std::count(ls.begin(), ls.end(),
                       "[janela] area util Area { x: 0, y: 0, largura: 1366, altura: 728 } a 1.5x: zoom 0.809"),
            1);
}

TEST(Splash, PrincipalProntaDepoisDoMinimoTrocaJa) {
  NucleoFilho nucleo({"--teto-ms", "60000", "--splash-minimo-ms", "0"});
  // Each answer is awaited before the next call, so the splash is reported ready before the main
  // window is.
  nucleo.resposta(nucleo.chamar("splash_pronto"));
  nucleo.resposta(nucleo.chamar("tela_pronta"));
  auto mostrar = nucleo.esperar_saida(op("main", "show"));
  auto fechar = nucleo.esperar_saida(op("splash", "close"));
  ASSERT_TRUE(mostrar && fechar);
  Troca t = ler_troca(nucleo);
  EXPECT_EQ(t.motivo, "principal pronta");
  // Zero is a valid time on screen here; only -1 would mean that the splash never appeared.
  EXPECT_GE(t.na_tela, 0);
  // 1920x1040 at scale 1: nothing to fit.
  for (const auto& j : nucleo.saida()) EXPECT_NE(j.value("op", ""), "size");
}

TEST(Splash, PrincipalProntaSemSplashTrocaJa) {
  // With no splash shown there is no minimum to honour: if it were applied, the hand-over would
  // take a minute.
  NucleoFilho nucleo({"--teto-ms", "60000", "--splash-minimo-ms", "60000"});
  nucleo.resposta(nucleo.chamar("tela_pronta"));
  ASSERT_TRUE(nucleo.esperar_saida(op("splash", "close")));
  Troca t = ler_troca(nucleo);
  EXPECT_EQ(t.motivo, "principal pronta");
  EXPECT_EQ(t.na_tela, -1);
  EXPECT_EQ(contar(nucleo, op("splash", "show")), 0u);
}

TEST(Splash, NinguemAvisaETetoMostraAPrincipal) {
  // No call is made before the hand-over, so only the 300 ms ceiling can trigger it.
  NucleoFilho nucleo({"--teto-ms", "300", "--splash-minimo-ms", "1000"});
  auto mostrar = nucleo.esperar_saida(op("main", "show"));
  auto focar = nucleo.esperar_saida(op("main", "focus"));
  auto fechar = nucleo.esperar_saida(op("splash", "close"));
  ASSERT_TRUE(mostrar && focar && fechar);
  EXPECT_LT(*mostrar, *focar);
  EXPECT_LT(*focar, *fechar);
  Troca t = ler_troca(nucleo);
  EXPECT_EQ(t.motivo, "teto");
  EXPECT_EQ(t.na_tela, -1);
  EXPECT_GE(t.aos, 300);

  // A late splash_pronto shows nothing: its answer comes with no show before it.
  int tarde = nucleo.chamar("splash_pronto");
  EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(tarde)), nullptr);
  // A late tela_pronta must not start a second hand-over. The extra answered call gives a stray
  // line time to show up before the counts.
  nucleo.resposta(nucleo.chamar("tela_pronta"));
  nucleo.resposta(nucleo.chamar("registrar_da_tela", {{"texto", "fim"}}));
  EXPECT_EQ(contar(nucleo, op("splash", "show")), 0u);
  EXPECT_EQ(contar(nucleo, op("main", "show")), 1u);
  auto ls = nucleo.mensagens_do_arquivo();
  EXPECT_EQ(std::count_if(ls.begin(), ls.end(), [](auto& l) { return l.starts_with("[splash]"); }), 1);
}

}  // namespace
}  // namespace orvan
