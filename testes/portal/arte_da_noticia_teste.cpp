// The media-name rule, the media-type rule, and what only an in-process
// test can reach: a picture whose server is gone, and an origin refused.
#include <gtest/gtest.h>

#include "apoio/portal_falso.hpp"
#include "apoio/registro_capturado.hpp"
#include "apoio/soquetes_crus.hpp"
#include "portal/arte_da_noticia.hpp"
#include "portal/noticias.hpp"

namespace orvan {
namespace {

using teste::PortalFalso;
using teste::RegistroCapturado;

TEST(NomeDeMidia, Tabela) {
  // Pins the length limit from both sides: 90 letters plus ".png" are accepted, one letter more is
  // refused.
  const std::string noventa(90, 'a');
  for (const std::string& nome :
       std::vector<std::string>{"capa-1.png", "a.jpeg", "2024.06.capa.webp", "x.jpg", "9.png", noventa + ".png"})
    EXPECT_TRUE(nome_de_midia_aceito(nome)) << nome;
  // Two entries need care when edited. The explicit length 9 keeps the NUL inside the name, where
  // a plain literal would stop at "ca". The literal with \xA7 is split because the "a" after it
  // would be read as another hexadecimal digit.
  for (const std::string& nome : std::vector<std::string>{
           "Capa.png", "capa.PNG", "capa.gif", ".png", "capa", "capa..png", "-capa.png", "capa_1.png", "capa.png.",
           "capa.pngx", "capa png.png", "../capa.png", "capa/x.png", "", "capa.jpg?x=1",
           "ca\xC3\xA7"
           "a.png",
           std::string("ca\0pa.png", 9), noventa + "a.png"})
    EXPECT_FALSE(nome_de_midia_aceito(nome)) << nome;
}

TEST(TipoDaMidia, Tabela) {
  struct Caso {
    std::optional<std::string> tipo;
    const char* nome;
    const char* esperado;
  };
  // The header counts up to the semicolon, with blanks trimmed, and must begin with "image/" in
  // lower case; what follows the slash may even be empty. Anything else falls back to the
  // extension of the name, so "Image/png" with a.webp gives image/webp.
  const Caso casos[] = {
      {"image/avif; q=1", "a.jpg", "image/avif"},
      {"\timage/gif ;x", "a.png", "image/gif"},
      {"image/", "a.png", "image/"},
      {"image", "a.png", "image/png"},
      {"Image/png", "a.webp", "image/webp"},
      {"application/octet-stream", "a.jpeg", "image/jpeg"},
      {std::nullopt, "a.jpg", "image/jpeg"},
      {"", "a.webp", "image/webp"},
      // A byte outside printable ASCII spoils the whole header.
      {"image/png\x01", "a.jpg", "image/jpeg"},
      {"image/p\xC3\xA9", "a.webp", "image/webp"},
  };
  for (const auto& c : casos) EXPECT_EQ(tipo_da_midia(c.tipo, c.nome), c.esperado) << c.tipo.value_or("(nenhum)");
}

TEST(ArteDaNoticia, ServidorQueSumiu) {
  RegistroCapturado registro;
  std::string origem_texto;
  {
    PortalFalso temporario;  // its port is free again once it is gone
    origem_texto = temporario.origem();
  }
  auto origem = Url::ler(origem_texto);
  ASSERT_TRUE(origem);
  auto cliente = montar_cliente(kLimiteDoPortal);
  ASSERT_TRUE(cliente);
  // A server that cannot be reached gives no picture and one line in the log, not an error for the
  // caller.
  EXPECT_EQ(arte_da_noticia(*cliente, *origem, "capa.png"), std::nullopt);
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  // The comparison stops at the prefix because the rest is the text of the network error, which
  // varies with the system.
  EXPECT_TRUE(linhas[0].starts_with("[noticias] arte capa.png: sem resposta: ")) << linhas[0];
}

// The cap itself, without a length announced (the launcher's own answer
// line would carry 5.6 MB of Base64 through the test's pipe).
TEST(ArteDaNoticia, ExatamenteOTeto) {
  RegistroCapturado registro;
  PortalFalso portal;
  auto origem = Url::ler(portal.origem());
  ASSERT_TRUE(origem);
  auto cliente = montar_cliente(kLimiteDoPortal);
  ASSERT_TRUE(cliente);

  // The empty type makes the extension decide, hence image/webp in the prefix below. Sent in
  // chunks, the body announces no length, so its size is known only by counting what arrives.
  portal.responder("GET", teste::rota_da_arte("capa.webp"), {.tipo = "", .em_pedacos = kTetoDaArte});
  auto arte = arte_da_noticia(*cliente, *origem, "capa.webp");
  ASSERT_TRUE(arte);
  const std::string prefixo = "data:image/webp;base64,";
  ASSERT_TRUE(arte->starts_with(prefixo));
  // The division comes first and drops the remainder: 1398101 full groups give 5592404 characters,
  // and the one byte left over adds 4 more, two of them padding.
  EXPECT_EQ(arte->size(), prefixo.size() + kTetoDaArte / 3 * 4 + 4);  // 4194304 = 3 * 1398101 + 1: one padded group
  EXPECT_TRUE(arte->ends_with("==")) << arte->substr(arte->size() - 8);

  // One byte above the cap is refused. The log is compared whole, so its single line also shows
  // that the picture exactly at the cap logged nothing.
  portal.responder("GET", teste::rota_da_arte("capa.webp"), {.tipo = "", .em_pedacos = kTetoDaArte + 1});
  EXPECT_EQ(arte_da_noticia(*cliente, *origem, "capa.webp"), std::nullopt);
  EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[noticias] arte grande demais: capa.webp"});
}

// The announced length as HTTP defines it, written byte for byte: a
// Transfer-Encoding overrides Content-Length, and a length too long for 64
// bits is still too long.
TEST(ArteDaNoticia, TamanhoAnunciado) {
  struct Caso {
    std::string resposta;
    std::optional<std::string> arte;
    std::vector<std::string> linhas;
  };
  // In the first answer the Content-Length is far above the cap, yet the chunked body of three
  // bytes is what counts: "abc" is YWJj in Base64. In the second the length rules, and the picture
  // is refused although just three bytes follow.
  const Caso casos[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 99999999\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\nabc\r\n0\r\n\r\n",
       "data:image/png;base64,YWJj",
       {}},
      {"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 99999999999999999999999\r\n\r\nabc",
       std::nullopt,
       {"[noticias] arte grande demais: capa.png"}},
  };
  for (const auto& c : casos) {
    // Created anew for each case, so the lines compared below belong to that answer alone.
    RegistroCapturado registro;
    teste::ServidorCru servidor(c.resposta);
    auto origem = Url::ler(servidor.origem());
    ASSERT_TRUE(origem);
    auto cliente = montar_cliente(kLimiteDoPortal);
    ASSERT_TRUE(cliente);
    EXPECT_EQ(arte_da_noticia(*cliente, *origem, "capa.png"), c.arte) << c.resposta;
    EXPECT_EQ(registro.linhas(), c.linhas) << c.resposta;
  }
}

TEST(NoticiasEEstado, OrigemRecusada) {
  RegistroCapturado registro;
  AmbienteDoPortal ambiente;
  // Plain http to a host that is not this machine. The fake portals above are reached through an
  // origin of their own, so this rule needs its own test.
  ambiente.origem = "http://portal.exemplo.com";
  ambiente.idioma = [] { return std::string("pt"); };
  auto n = noticias(ambiente);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.erro(), FalhaDoPortal::de_configuracao());
  // The second call must fail by itself, not reuse the first refusal: the log below holds the same
  // line twice, once for each call.
  auto e = estado(ambiente);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.erro(), FalhaDoPortal::de_configuracao());
  EXPECT_EQ(registro.linhas(),
            (std::vector<std::string>{"[portal] configuracao: ORVAN_PORTAL: endereco remoto exige https",
                                      "[portal] configuracao: ORVAN_PORTAL: endereco remoto exige https"}));
}

}  // namespace
}  // namespace orvan
