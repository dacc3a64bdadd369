// The portal behind an HTTP proxy, over plain http: a proxy's own answer is
// never taken for the portal's.
#include <gtest/gtest.h>

#include "apoio/portal_falso.hpp"
#include "apoio/registro_capturado.hpp"
#include "apoio/soquetes_crus.hpp"
#include "portal/contrato.hpp"

namespace orvan {
namespace {

using teste::PortalFalso;
using teste::RegistroCapturado;
using teste::RespostaRoteirizada;

Resultado<RespostaDoPortal, FalhaDoPortal> pedir_sessao(PortalFalso& portal) {
  auto origem = endereco_do_portal(portal.origem());
  auto url = juntar_rota(*origem, "/api/session", "rota de sessao invalida");
  auto cliente = cliente_do_portal(kLimiteDoPortal);
  auto r = enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, std::nullopt, std::nullopt}, "sessao");
  if (!r) return r;
  return conferir_resposta(std::move(r).valor(), "sessao");
}

// The proxy refuses with 403 of its own: no reply from the portal, not a
// suspended account.
TEST(PortalPorProxy, RecusaDoProxyESemResposta) {
  PortalFalso portal;
  teste::ServidorCru proxy("HTTP/1.1 403 Forbidden\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n");
  teste::ProxyNoAmbiente ambiente(proxy.origem());
  RegistroCapturado registro;
  auto r = pedir_sessao(portal);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{}));
  ASSERT_EQ(registro.linhas().size(), 1u);
  EXPECT_TRUE(registro.linhas()[0].starts_with("[portal] sessao: sem resposta: ")) << registro.linhas()[0];
  EXPECT_EQ(proxy.pedidos().size(), 1u);
  EXPECT_TRUE(portal.pedidos().empty());
}

// Through a proxy that lets the request pass, the portal's own statuses keep
// their meaning.
TEST(PortalPorProxy, StatusDoPortalPassaPeloTunel) {
  PortalFalso portal;
  portal.responder("GET", "/api/session",
                   RespostaRoteirizada{.status = 403, .corpo = R"({"data":{"reason":"pending"}})"});
  teste::ProxyConnect proxy;
  teste::ProxyNoAmbiente ambiente(proxy.endereco());
  RegistroCapturado registro;
  auto r = pedir_sessao(portal);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{.status = 403, .pendente = true}));
  EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[portal] sessao: HTTP 403 (conta nao confirmada)"});
  EXPECT_EQ(proxy.tuneis(), 1);
  EXPECT_EQ(proxy.recusados(), 0);
  EXPECT_EQ(portal.pedidos("GET", "/api/session").size(), 1u);
}

}  // namespace
}  // namespace orvan
