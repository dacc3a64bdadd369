// The values one attempt makes: PKCE pair and state, the consent page's
// address, and the page the browser gets back.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "apoio/google_falso.hpp"
#include "google/autorizacao.hpp"
#include "google/pagina_de_volta.hpp"
#include "google/pkce.hpp"

namespace orvan::google {
namespace {

TEST(Pkce, TamanhosAlfabetoEDesafioS256) {
  static const std::regex kBase64Url("[A-Za-z0-9_-]+");
  std::set<std::string> vistos;
  for (int i = 0; i < 20; ++i) {
    auto p = gerar_pkce();
    ASSERT_TRUE(p.ok()) << p.erro();
    EXPECT_EQ(p->verificador.size(), 43u);
    EXPECT_EQ(p->estado.size(), 22u);
    EXPECT_EQ(p->desafio.size(), 43u);
    EXPECT_TRUE(std::regex_match(p->verificador, kBase64Url) && std::regex_match(p->estado, kBase64Url) &&
                std::regex_match(p->desafio, kBase64Url));
    // Checked against a SHA-256 and Base64 written apart from the launcher's.
    EXPECT_EQ(p->desafio, teste::s256(p->verificador));
    EXPECT_TRUE(vistos.insert(p->verificador).second && vistos.insert(p->estado).second);
  }
  // Worked out once with Python's hashlib and base64.
  EXPECT_EQ(*desafio_de("Ve-rificador_de.teste~0123456789abcdefghijk"), "Q0N4cjl6pw71eCd_ZraudXR7YKm2Hyyq3P-lfSc5TnY");
  EXPECT_EQ(base64_url(std::string("\xfb\xff", 2)), "-_8");
}

TEST(Autorizacao, OitoParesEmOrdemCodificadosComoFormulario) {
  PedidoDeAutorizacao p{"123-abc.apps.googleusercontent.com", "http://127.0.0.1:43117", "Q2hvb3NlLWEtc3RhdGUtMQ",
                        "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"};
  EXPECT_EQ(*endereco_de_autorizacao("https://accounts.google.com", p),
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A43117&response_type=code&scope=openid+email+profile"
            "&state=Q2hvb3NlLWEtc3RhdGUtMQ&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
            "&code_challenge_method=S256&prompt=select_account");
  // A trailing slash or a path on the host does not change the endpoint; a
  // client id with reserved characters stays inside its own pair.
  p.client_id = "a b&c=d/é";
  auto e = endereco_de_autorizacao("https://contas.exemplo/qualquer/", p);
  ASSERT_TRUE(e.ok());
  EXPECT_TRUE(e->starts_with("https://contas.exemplo/o/oauth2/v2/auth?client_id=a+b%26c%3Dd%2F%C3%A9&redirect_uri="))
      << *e;
  // The host is under the portal's address rule.
  for (const char* host : {"http://accounts.google.com", "accounts.google.com", ""})
    EXPECT_FALSE(endereco_de_autorizacao(host, p).ok()) << host;
  EXPECT_TRUE(endereco_de_autorizacao("http://127.0.0.1:27342", p).ok());
}

TEST(PaginaDeVolta, TresIdiomasComARespostaHttpExata) {
  using configuracao::IdiomaDoJogo;
  EXPECT_EQ(pagina_de_volta(IdiomaDoJogo::Portugues).size(), 261u);
  EXPECT_EQ(pagina_de_volta(IdiomaDoJogo::Ingles).size(), 267u);
  EXPECT_EQ(pagina_de_volta(IdiomaDoJogo::Espanhol).size(), 265u);
  EXPECT_TRUE(pagina_de_volta(IdiomaDoJogo::Espanhol)
                  .ends_with("<p>Puedes cerrar esta pesta\xC3\xB1"
                             "a y volver al launcher.</p>"));
  EXPECT_TRUE(
      pagina_de_volta(IdiomaDoJogo::Ingles).starts_with("<!doctype html><html lang=\"en\"><meta charset=\"utf-8\">"));
  EXPECT_EQ(resposta_http("<p>x</p>"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 8\r\nCache-Control: "
            "no-store\r\nConnection: close\r\n\r\n<p>x</p>");
}

}  // namespace
}  // namespace orvan::google
