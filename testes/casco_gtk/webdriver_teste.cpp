// The real launcher (built with automation allowed) driven by WebKitWebDriver
// over the W3C WebDriver protocol on 127.0.0.1: the main page runs from the
// app's origin, reaches the core through the bridge, cannot leave its origin
// and cannot fetch from the network.
#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "comum/webdriver.hpp"
#include "nucleo/casco.hpp"
#include "tela_virtual.hpp"

namespace orvan::teste {
namespace {

TEST(WebDriver, APaginaPrincipalFalaComONucleoENaoSaiDaOrigem) {
  TelaVirtual tela;
  ASSERT_FALSE(tela.display().empty());
  const int porta = ferramentas::porta_livre();
  ASSERT_NE(porta, 0);
  PastaTemporaria pasta;
  for (const char* p : {"dados", "config", "casa"}) std::filesystem::create_directories(pasta / p);
  ProcessoFilho driver({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)},
                       {{"DISPLAY", tela.display()},
                        {"GDK_BACKEND", "x11"},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"XDG_DATA_HOME", (pasta / "dados").string()},
                        {"XDG_CONFIG_HOME", (pasta / "config").string()},
                        {"HOME", (pasta / "casa").string()}});
  ferramentas::WebDriver s(porta);
  // The driver listens once it has started; the session starts the launcher.
  const auto criada = s.abrir_sessao(binario("orvan-launcher-automacao"));
  ASSERT_FALSE(s.id.empty()) << criada.dump();

  EXPECT_EQ(s.pedir("GET", "/session/" + s.id + "/url")["value"], "orvan://app/index.html");
  EXPECT_EQ(s.script("const fim = arguments[0]; window.__ORVAN_PONTE__.invoke('registrar_da_tela', "
                     "{texto: '[tela] pelo webdriver'}).then(v => fim(['ok', v]), e => fim(['erro', e]))",
                     true),
            nlohmann::json::parse(R"(["ok",null])"));
  EXPECT_EQ(s.script("const fim = arguments[0]; window.__ORVAN_PONTE__.invoke('nao_existe', {})"
                     ".then(v => fim(['ok', v]), e => fim(['erro', e]))",
                     true),
            nlohmann::json::parse(R"(["erro","comando nao_existe nao existe"])"));
  // The policy keeps the page off the network; navigation away is refused.
  EXPECT_EQ(s.script("const fim = arguments[0]; fetch('http://127.0.0.1:" + std::to_string(porta) +
                         "/status').then(() => fim('buscou'), () => fim('bloqueado'))",
                     true),
            "bloqueado");
  s.script("location.href = 'http://127.0.0.1:" + std::to_string(porta) + "/status'");
  EXPECT_EQ(s.script("return location.href"), "orvan://app/index.html");
  EXPECT_NE(ler_arquivo(pasta / "dados" / "com.orvan.launcher" / "logs" / "launcher.log").find("[tela] pelo webdriver"),
            std::string::npos);
}

}  // namespace
}  // namespace orvan::teste
