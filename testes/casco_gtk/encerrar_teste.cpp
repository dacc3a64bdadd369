// Ending on request (the self-update's last step) in the real shell on a
// private Xvfb display: the page's call that asks for it still gets its
// answer and may still use the windows, then the windows are destroyed and
// the event loop returns the requested code.
#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "casco_gtk/casco_gtk.hpp"
#include "paginas_de_teste.hpp"
#include "tela_virtual.hpp"

namespace orvan::casco_gtk {
namespace {

TEST(Encerrar, OLacoTerminaComOCodigoDepoisDasChamadasEmCurso) {
  teste::TelaVirtual tela;
  ASSERT_FALSE(tela.display().empty());
  tela.usar_neste_processo();

  std::vector<ArquivoDeTeste> arquivos = {
      {"/index.html", "text/html; charset=utf-8", pagina("main.js"), {}},
      {"/splash.html", "text/html; charset=utf-8", "<!doctype html><title>splash</title>", {}},
      {"/main.js", "text/javascript; charset=utf-8", "await window.__ORVAN_PONTE__.invoke('atualizar_jogo')", {}},
  };
  auto recursos = tabela(arquivos);
  CascoGtk casco(recursos, "default-src 'self'");

  bool aceito = false;
  Resultado<bool> visivel = erro("nao perguntado");
  std::thread comando;
  Montagem m;
  m.instancia_unica = false;
  m.despachar = [&](Casco& c, std::string, Json, std::function<void(Resposta)> responder) {
    comando = std::thread([&c, &aceito, &visivel, responder] {
      aceito = c.encerrar(7).ok();
      visivel = c.visivel("main");  // the windows stay until this call has answered
      if (!aceito) {
        // A shell that refused would run on: close both windows so the test fails instead of hanging.
        (void)c.fechar("splash");
        (void)c.fechar("main");
      }
      responder(Resposta::ok(nullptr));
    });
  };
  ASSERT_TRUE(casco.construir(std::move(m)).ok());
  const unsigned guarda = tela.abortar_se_o_laco_passar_de(60);

  EXPECT_EQ(casco.rodar(), 7);
  g_source_remove(guarda);
  comando.join();
  EXPECT_TRUE(aceito);
  ASSERT_TRUE(visivel.ok()) << visivel.erro();
  EXPECT_FALSE(*visivel);
  EXPECT_FALSE(casco.existe("main"));
  EXPECT_FALSE(casco.existe("splash"));
}

}  // namespace
}  // namespace orvan::casco_gtk
