// The page packed into the Windows launcher, with the WebView2 entries of
// its policy on every answer.
#include <gtest/gtest.h>

#include "casco_comum/recursos.hpp"

namespace c = orvan::casco_comum;

TEST(PaginaWindows, AsPaginasComAPoliticaDoWebView2) {
  const std::string politica = c::politica_de_seguranca();
  EXPECT_NE(politica.find("connect-src 'self' ipc: http://ipc.localhost;"), std::string::npos) << politica;
  EXPECT_NE(politica.find("script-src 'self';"), std::string::npos) << politica;
  // The missing path is included because a 404 must carry the policy too.
  for (const char* caminho : {"/index.html", "/splash.html", "/nao-existe.js"}) {
    SCOPED_TRACE(caminho);
    auto r = c::responder_recurso(c::recursos_compilados(), politica, caminho);
    EXPECT_EQ(r.status, std::string(caminho) == "/nao-existe.js" ? 404 : 200);
    bool com_politica = false;
    // One header matching in both name and value is enough, wherever it stands in the list.
    for (const auto& [nome, valor] : r.cabecalhos)
      com_politica |= nome == "Content-Security-Policy" && valor == politica;
    EXPECT_TRUE(com_politica);
  }
}
