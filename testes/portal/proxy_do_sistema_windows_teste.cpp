// The proxy of the user's Internet Settings, read from this (Wine) user's
// registry, and both HTTP clients going through it: a fake portal stands as
// that proxy on loopback and answers for a host that does not exist. The
// only test program that changes those settings, so nothing else races it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/configuracao_da_internet_windows.hpp"
#include "apoio/portal_falso.hpp"
#include "atualizacao/cliente_de_atualizacao.hpp"
#include "plataforma/proxy.hpp"
#include "portal/cliente_do_portal.hpp"

namespace orvan {
namespace {

using namespace std::chrono_literals;

PedidoAoPortal pedido(const std::string& url) { return {"GET", *Url::ler(url), std::nullopt, std::nullopt}; }

// Loopback stays out of the proxy in every setting here: other test programs
// of the same prefix may read it meanwhile.
TEST(ProxyDoSistema, LidoDasConfiguracoesDoUsuario) {
  teste::ConfiguracaoDaInternet config;
  config.por(true, "http=127.0.0.1:3128;https=127.0.0.1:3129", "*.exemplo.com;<local>");
  const auto lido = plataforma::proxy_do_sistema();
  ASSERT_TRUE(lido.has_value());
  EXPECT_EQ(*lido,
            (plataforma::ProxyDoSistema{"127.0.0.1:3128", "127.0.0.1:3129", ".exemplo.com,localhost,127.0.0.0/8,::1"}));

  // A proxy the environment names stays libcurl's to use.
  ::_putenv_s("https_proxy", "http://127.0.0.1:9");
  EXPECT_EQ(plataforma::proxy_do_sistema(), std::nullopt);
  ::_putenv_s("https_proxy", "");

  config.por(false, "127.0.0.1:3128", "<local>");
  EXPECT_EQ(plataforma::proxy_do_sistema(), std::nullopt);
}

TEST(ProxyDoSistema, OClienteDoPortalPassaPeloProxyEPulaOLoopback) {
  teste::PortalFalso proxy;
  teste::PortalFalso direto;
  teste::ConfiguracaoDaInternet config;
  config.por(true, "http=" + proxy.origem().substr(7), "<local>");

  auto cliente = montar_cliente(10s);
  ASSERT_TRUE(cliente.ok());
  // A host only the proxy can reach (.invalid is never resolved).
  auto longe = cliente->enviar(pedido("http://portal.orvan.invalid/api/ola"));
  ASSERT_TRUE(longe.ok()) << texto_do_erro(longe.erro());
  EXPECT_EQ(longe->status, 404);
  const auto pelo_proxy = proxy.pedidos();
  ASSERT_EQ(pelo_proxy.size(), 1u);
  EXPECT_EQ(pelo_proxy[0].caminho, "http://portal.orvan.invalid/api/ola");

  // Loopback is left out of the proxy by "<local>".
  auto perto = cliente->enviar(pedido(direto.origem() + "/api/perto"));
  ASSERT_TRUE(perto.ok()) << texto_do_erro(perto.erro());
  EXPECT_EQ(direto.pedidos().size(), 1u);
  EXPECT_EQ(proxy.pedidos().size(), 1u);
}

TEST(ProxyDoSistema, OClienteDeAtualizacaoPassaPeloProxy) {
  teste::PortalFalso proxy;
  // The whole address as the target: the form a client sends only to a proxy.
  proxy.responder("GET", "http://atualizacao.orvan.invalid/manifesto", {.corpo = "pelo proxy"});
  teste::ConfiguracaoDaInternet config;
  config.por(true, proxy.origem().substr(7), "<local>");

  auto cliente = atualizacao::ClienteDeAtualizacao::criar();
  ASSERT_TRUE(cliente.ok());
  auto r = (*cliente)->colher({"http://atualizacao.orvan.invalid/manifesto", {}, 10s}, 1024);
  ASSERT_TRUE(r.ok()) << r.erro().texto;
  ASSERT_EQ(proxy.pedidos().size(), 1u);
  EXPECT_EQ(r->corpo, "pelo proxy") << proxy.pedidos()[0].caminho;
  EXPECT_EQ(proxy.pedidos()[0].cabecalho("Host"), "atualizacao.orvan.invalid");
}

}  // namespace
}  // namespace orvan
