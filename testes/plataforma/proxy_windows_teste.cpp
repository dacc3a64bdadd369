// The Internet Settings' proxy texts in libcurl's terms. Reading them from
// the registry is tested with the clients that use them (testes/portal).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plataforma/windows/conversao_de_proxy.hpp"

namespace p = orvan::plataforma;

namespace {

TEST(ConversaoDeProxy, ServidoresEExcecoes) {
  struct Caso {
    const char* servidores;
    const char* excecoes;
    p::ProxyDoSistema esperado;
  };
  const Caso casos[] = {
      {"proxy.local:8080", "", {"proxy.local:8080", "proxy.local:8080", ""}},
      {"http=h:80;https=s:443;ftp=f:21", "", {"h:80", "s:443", ""}},
      {"http=h:80 https=s:443", "", {"h:80", "s:443", ""}},
      {"https=s:443", "", {"", "s:443", ""}},
      {"socks=k:1080", "", {"socks4://k:1080", "socks4://k:1080", ""}},
      {"http=h:80;socks=k:1080", "", {"h:80", "socks4://k:1080", ""}},
      {"http://p:3128", "", {"http://p:3128", "http://p:3128", ""}},
      {"p:1", "<local>", {"p:1", "p:1", "localhost,127.0.0.0/8,::1"}},
      {"p:1",
       "*.example.com; intra ,10.*;192.168.*;1.2.3.*;a*b;*",
       {"p:1", "p:1", ".example.com,intra,10.0.0.0/8,192.168.0.0/16,1.2.3.0/24,*"}},
      {"p:1", "x;;x;<local>;localhost", {"p:1", "p:1", "x,localhost,127.0.0.0/8,::1"}},
      {"", "<local>", {"", "", "localhost,127.0.0.0/8,::1"}},
  };
  for (const auto& c : casos) {
    // Names the row in a failure, since the three comparisons are the same for all rows.
    SCOPED_TRACE(std::string(c.servidores) + " / " + c.excecoes);
    const auto r = p::converter_proxy(c.servidores, c.excecoes);
    EXPECT_EQ(r.para_http, c.esperado.para_http);
    EXPECT_EQ(r.para_https, c.esperado.para_https);
    EXPECT_EQ(r.sem_proxy, c.esperado.sem_proxy);
  }
}

TEST(ConversaoDeProxy, EscolhePeloEsquemaDoEndereco) {
  const auto r = p::converter_proxy("http=h:80;https=s:443", "");
  // The scheme of the address asked for picks the proxy; its host and port play no part here.
  EXPECT_EQ(r.para("https://portal.exemplo/api"), "s:443");
  EXPECT_EQ(r.para("http://127.0.0.1:1/x"), "h:80");
}

}  // namespace
