// When the main page loads, in the real shell on a private Xvfb display: once
// the splash is on screen, so the two pages do not share the web process's
// thread while the splash gets ready; and without a splash that shows, still.
#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "casco_gtk/casco_gtk.hpp"
#include "paginas_de_teste.hpp"
#include "tela_virtual.hpp"

namespace orvan::casco_gtk {
namespace {

struct Caso {
  const char* nome;
  const char* splash_js;
  std::vector<std::string> ordem;  // the commands as the shell received them
};

void PrintTo(const Caso& caso, std::ostream* saida) { *saida << caso.nome; }

class CargaAdiada : public ::testing::TestWithParam<Caso> {};

TEST_P(CargaAdiada, APaginaPrincipalCarregaNaOrdemCerta) {
  teste::TelaVirtual tela;
  ASSERT_FALSE(tela.display().empty());
  tela.usar_neste_processo();

  std::vector<ArquivoDeTeste> arquivos = {
      {"/index.html", "text/html; charset=utf-8", pagina("main.js"), {}},
      {"/splash.html", "text/html; charset=utf-8", pagina("splash.js"), {}},
      {"/main.js", "text/javascript; charset=utf-8", "window.__ORVAN_PONTE__.invoke('principal', {})", {}},
      {"/splash.js", "text/javascript; charset=utf-8", GetParam().splash_js, {}},
  };
  auto recursos = tabela(arquivos);
  CascoGtk casco(recursos, "default-src 'self'; script-src 'self'");

  std::mutex trava;
  std::vector<std::string> ordem;
  Montagem m;
  m.instancia_unica = false;
  m.despachar = [&](Casco& c, std::string nome, Json, std::function<void(Resposta)> responder) {
    std::thread([&, nome, responder] {
      {
        std::lock_guard t(trava);
        ordem.push_back(nome);
      }
      if (nome == "splash_pronto") (void)c.mostrar("splash");
      responder(Resposta::ok(nullptr));
      if (nome == "principal") (void)c.encerrar(0);
    }).detach();
  };
  ASSERT_TRUE(casco.construir(std::move(m)).ok());
  const unsigned guarda = tela.abortar_se_o_laco_passar_de(60);

  EXPECT_EQ(casco.rodar(), 0);
  g_source_remove(guarda);
  std::lock_guard t(trava);
  EXPECT_EQ(ordem, GetParam().ordem);
}

INSTANTIATE_TEST_SUITE_P(Casos, CargaAdiada,
                         ::testing::Values(
                             // The splash page has long finished loading when it signals: the main
                             // page still waits for the splash to be on screen.
                             Caso{"SplashQueDemoraAAvisar",
                                  "setTimeout(() => window.__ORVAN_PONTE__.invoke('splash_pronto', {}), 300)",
                                  {"splash_pronto", "principal"}},
                             // A splash that never shows does not hold the main page back.
                             Caso{"SplashQueNuncaAvisa", "", {"principal"}}),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace orvan::casco_gtk
