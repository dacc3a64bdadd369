// The asset server behind the orvan: scheme, on the launcher's own compiled
// page and on a hand-made table.
#include <gtest/gtest.h>
#include <zlib.h>

#include "casco_gtk/recursos.hpp"

namespace orvan::casco_gtk {
namespace {

// Gives the first header whose name matches exactly, case included. An absent header comes back as
// an empty string, so the comparisons below fail on it without a separate check.
std::string cabecalho(const RespostaDeRecurso& r, const std::string& nome) {
  for (const auto& [n, v] : r.cabecalhos)
    if (n == nome) return v;
  return {};
}

// Run on successes and errors alike: every answer must carry the policy it was given, nosniff and
// some content type.
void conferir_seguranca(const RespostaDeRecurso& r, const std::string& politica) {
  EXPECT_EQ(cabecalho(r, "Content-Security-Policy"), politica);
  EXPECT_EQ(cabecalho(r, "X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(cabecalho(r, "Content-Type").empty());
}

TEST(Recursos, CadaArquivoCompiladoVoltaInteiroComAPoliticaEOTipo) {
  const auto tabela = recursos_compilados();
  const std::string politica = politica_de_seguranca();
  // Stops here on an empty table, which would leave the loop below with nothing to check.
  ASSERT_FALSE(tabela.empty());
  EXPECT_NE(politica.find("default-src 'self'"), std::string::npos);
  EXPECT_NE(politica.find("object-src 'none'"), std::string::npos);
  bool tem_index = false, tem_splash = false;
  for (const Recurso& recurso : tabela) {
    SCOPED_TRACE(recurso.caminho);
    const auto r = responder_recurso(tabela, politica, recurso.caminho);
    EXPECT_EQ(r.status, 200);
    // The body is measured against the size the table declares, so a short or overlong result
    // fails.
    EXPECT_EQ(r.corpo.size(), recurso.tamanho);
    EXPECT_EQ(cabecalho(r, "Content-Type"), recurso.tipo);
    conferir_seguranca(r, politica);
    const std::string caminho = recurso.caminho;
    // Gathered over the whole loop, which by itself would pass with either page missing from the
    // table.
    tem_index |= caminho == "/index.html";
    tem_splash |= caminho == "/splash.html";
    // Module scripts are refused under nosniff unless typed as JavaScript.
    if (caminho.ends_with(".js")) {
      EXPECT_EQ(std::string(recurso.tipo), "text/javascript; charset=utf-8");
    }
    if (caminho.ends_with(".html")) {
      EXPECT_NE(r.corpo.find("<html"), std::string::npos);
    }
  }
  EXPECT_TRUE(tem_index);
  EXPECT_TRUE(tem_splash);
}

// A null `corpo` means the body is not compared, only the status and headers.
struct Caso {
  const char* caminho;
  int status;
  const char* corpo;
};

TEST(Recursos, CaminhosDesconhecidosDao404ComAPoliticaIgual) {
  const std::string texto = "<!doctype html><html>ola</html>";
  // compressBound gives the worst-case size, so compress2 has room enough. `n` goes in as that
  // capacity and comes out as the real compressed length, which the table entries need.
  std::vector<unsigned char> z(compressBound(texto.size()));
  uLongf n = z.size();
  ASSERT_EQ(compress2(z.data(), &n, reinterpret_cast<const Bytef*>(texto.data()), texto.size(), 9), Z_OK);
  // The same file once more, cut short: a damaged entry must not be served.
  const Recurso tabela[] = {
      {"/index.html", "text/html; charset=utf-8", z.data(), static_cast<uint32_t>(n),
       static_cast<uint32_t>(texto.size())},
      {"/cortado.html", "text/html; charset=utf-8", z.data(), static_cast<uint32_t>(n / 2),
       static_cast<uint32_t>(texto.size())},
  };
  const std::string politica = "default-src 'self'";
  // Query and fragment are ignored and "/" means the index; otherwise the path must match exactly,
  // so a trailing slash, a ".." or a missing leading slash gives 404. The damaged entry is found
  // but gives 500.
  const Caso casos[] = {
      {"/index.html", 200, "<!doctype html><html>ola</html>"},
      {"/", 200, "<!doctype html><html>ola</html>"},
      {"/index.html?v=2#topo", 200, "<!doctype html><html>ola</html>"},
      {"/nada.js", 404, nullptr},
      {"/index.html/", 404, nullptr},
      {"/../index.html", 404, nullptr},
      {"index.html", 404, nullptr},
      {"/cortado.html", 500, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caminho);
    const auto r = responder_recurso(tabela, politica, c.caminho);
    EXPECT_EQ(r.status, c.status);
    if (c.corpo) {
      EXPECT_EQ(r.corpo, c.corpo);
    }
    // Errors are plain text even when the entry found is typed as HTML, as with /cortado.html.
    if (c.status != 200) {
      EXPECT_EQ(cabecalho(r, "Content-Type"), "text/plain; charset=utf-8");
    }
    conferir_seguranca(r, politica);
  }
}

}  // namespace
}  // namespace orvan::casco_gtk
