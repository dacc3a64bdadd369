/*
 * Checks which portal addresses are accepted and in what form they come out, then how a route is
 * joined to an accepted one. A table feeds conferir_endereco and expects either the normalized URL
 * or one of two reasons: the text is no URL at all, or it is a URL that needs https. The second
 * test takes an accepted origin on to `juntar`.
 */
#include <gtest/gtest.h>

#include "portal/endereco.hpp"

namespace orvan {
namespace {

struct Caso {
  const char* entrada;
  const char* esperado;  // the accepted URL, or the reason text
  bool aceito;
};

TEST(ConferirEndereco, RegraDoEndereco) {
  const Caso casos[] = {
      {"https://portal.exemplo.com", "https://portal.exemplo.com/", true},
      {"https://portal.exemplo.com/", "https://portal.exemplo.com/", true},
      {"https://portal.exemplo.com//", "https://portal.exemplo.com/", true},
      {"https://portal.exemplo.com/base/", "https://portal.exemplo.com/base", true},
      {"HTTPS://portal.exemplo.com", "https://portal.exemplo.com/", true},
      {"http://localhost", "http://localhost/", true},
      {"http://localhost:27301/", "http://localhost:27301/", true},
      {"http://LOCALHOST:8080", "http://LOCALHOST:8080/", true},
      {"http://127.0.0.1:27301", "http://127.0.0.1:27301/", true},
      {"http://127.200.3.4", "http://127.200.3.4/", true},
      {"http://[::1]:9000", "http://[::1]:9000/", true},
      {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/", true},
      {"http://portal.exemplo.com", kExigeHttps, false},
      {"http://127.evil.com", kExigeHttps, false},        // a name, not an address
      {"http://127.0.0.1@evil.com", kExigeHttps, false},  // the host is evil.com
      {"http://128.0.0.1", kExigeHttps, false},
      {"http://[::2]", kExigeHttps, false},
      {"http://[::ffff:127.0.0.1]", kExigeHttps, false},
      {"http://localhost.evil.com", kExigeHttps, false},
      {"ftp://portal.exemplo.com", kExigeHttps, false},
      {"file:///etc/passwd", kExigeHttps, false},
      {"mailto:ana@exemplo.com", kExigeHttps, false},
      {"wss://portal.exemplo.com", kExigeHttps, false},
      {"portal.exemplo.com", kNaoEUmaUrl, false},
      {"127.0.0.1:27301", kNaoEUmaUrl, false},
      {"", kNaoEUmaUrl, false},
      {"///", kNaoEUmaUrl, false},
      {"https://", kNaoEUmaUrl, false},
      {"https://por tal.com", kNaoEUmaUrl, false},
  };
  for (const auto& c : casos) {
    auto r = conferir_endereco(c.entrada);
    if (c.aceito) {
      ASSERT_TRUE(r.ok()) << c.entrada << ": " << r.erro();
      EXPECT_EQ(r->texto(), c.esperado) << c.entrada;
    } else {
      // The streamed r->texto() is evaluated just when the assertion fails, which is when r does
      // hold a URL.
      ASSERT_FALSE(r.ok()) << c.entrada << " aceito como " << r->texto();
      EXPECT_EQ(r.erro(), c.esperado) << c.entrada;
    }
  }
}

TEST(ConferirEndereco, RotaSubstituiOCaminhoDaOrigem) {
  auto origem = conferir_endereco("https://portal.exemplo.com/base/sub/");
  ASSERT_TRUE(origem.ok());
  // A route that begins with a slash replaces the whole path, so nothing of /base/sub remains; a
  // query in the route is kept.
  auto login = origem->juntar("/api/auth/login");
  ASSERT_TRUE(login.ok());
  EXPECT_EQ(login->texto(), "https://portal.exemplo.com/api/auth/login");
  auto noticias = origem->juntar("/api/news?locale=pt&limit=3");
  ASSERT_TRUE(noticias.ok());
  EXPECT_EQ(noticias->texto(), "https://portal.exemplo.com/api/news?locale=pt&limit=3");
  // The origin itself is untouched by a join.
  EXPECT_EQ(origem->texto(), "https://portal.exemplo.com/base/sub");
}

}  // namespace
}  // namespace orvan
