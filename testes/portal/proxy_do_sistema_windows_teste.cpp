// The proxy of the user's Internet Settings, read from this (Wine) user's
// registry, and both HTTP clients going through it: a small CONNECT proxy on
// loopback stands as that proxy and relays a host that does not exist to a
// fake portal. The only test program that changes those settings, so
// nothing else races it.
#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before the headers that bring windows.h
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "apoio/configuracao_da_internet_windows.hpp"
#include "apoio/portal_falso.hpp"
#include "atualizacao/cliente_de_atualizacao.hpp"
#include "plataforma/proxy.hpp"
#include "portal/cliente_do_portal.hpp"

namespace orvan {
namespace {

using namespace std::chrono_literals;

PedidoAoPortal pedido(const std::string& url) { return {"GET", *Url::ler(url), std::nullopt, std::nullopt}; }

// An HTTP proxy that answers every CONNECT with a tunnel to 127.0.0.1:<destino>,
// whatever host it names, one connection at a time. Winsock: the raw-socket
// proxy of testes/apoio is POSIX only.
class TunelParaOLoopback {
 public:
  explicit TunelParaOLoopback(uint16_t destino) : destino_(destino) {
    WSADATA w;
    ::WSAStartup(MAKEWORD(2, 2), &w);
    ouvinte_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int tam = sizeof a;
    ::bind(ouvinte_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(ouvinte_, 4);
    ::getsockname(ouvinte_, reinterpret_cast<sockaddr*>(&a), &tam);
    porta_ = ntohs(a.sin_port);
    fio_ = std::thread([this] { aceitar(); });
  }
  ~TunelParaOLoopback() {
    parar_ = true;
    fio_.join();
    ::closesocket(ouvinte_);
  }
  TunelParaOLoopback(const TunelParaOLoopback&) = delete;
  TunelParaOLoopback& operator=(const TunelParaOLoopback&) = delete;

  std::string endereco() const { return "127.0.0.1:" + std::to_string(porta_); }
  // The first line of each request the proxy received.
  std::vector<std::string> pedidos() const {
    std::lock_guard t(trava_);
    return pedidos_;
  }

 private:
  // Readable within 50 ms; false otherwise (the stop flag is looked at between waits).
  static bool pronto(SOCKET s) {
    fd_set f;
    FD_ZERO(&f);
    FD_SET(s, &f);
    timeval espera{0, 50000};
    return ::select(0, &f, nullptr, nullptr, &espera) > 0;
  }

  void aceitar() {
    while (!parar_) {
      if (!pronto(ouvinte_)) continue;
      SOCKET c = ::accept(ouvinte_, nullptr, nullptr);
      if (c == INVALID_SOCKET) continue;
      atender(c);
      ::closesocket(c);
    }
  }

  void atender(SOCKET c) {
    std::string lido;
    char buf[16384];
    while (lido.find("\r\n\r\n") == std::string::npos && !parar_) {
      if (!pronto(c)) continue;
      int n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      lido.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard t(trava_);
      pedidos_.push_back(lido.substr(0, lido.find("\r\n")));
    }
    if (!lido.starts_with("CONNECT ")) {
      enviar(c, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    SOCKET alvo = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(destino_);
    if (::connect(alvo, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      enviar(c, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
      ::closesocket(alvo);
      return;
    }
    // Bytes after the CONNECT head already belong to the tunnel.
    if (enviar(c, "HTTP/1.1 200 Connection established\r\n\r\n") &&
        enviar(alvo, lido.substr(lido.find("\r\n\r\n") + 4))) {
      for (bool aberto = true; aberto && !parar_;) {
        fd_set f;
        FD_ZERO(&f);
        FD_SET(c, &f);
        FD_SET(alvo, &f);
        timeval espera{0, 50000};
        if (::select(0, &f, nullptr, nullptr, &espera) <= 0) continue;
        for (auto [de, para] : {std::pair{c, alvo}, std::pair{alvo, c}}) {
          if (!aberto || !FD_ISSET(de, &f)) continue;
          int n = ::recv(de, buf, sizeof buf, 0);
          aberto = n > 0 && enviar(para, std::string(buf, static_cast<size_t>(n)));
        }
      }
    }
    ::closesocket(alvo);
  }

  static bool enviar(SOCKET s, const std::string& dados) {
    for (size_t feito = 0; feito < dados.size();) {
      int n = ::send(s, dados.data() + feito, static_cast<int>(dados.size() - feito), 0);
      if (n <= 0) return false;
      feito += static_cast<size_t>(n);
    }
    return true;
  }

  uint16_t destino_;
  SOCKET ouvinte_ = INVALID_SOCKET;
  uint16_t porta_ = 0;
  std::atomic<bool> parar_{false};
  std::thread fio_;
  mutable std::mutex trava_;
  std::vector<std::string> pedidos_;
};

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
  teste::PortalFalso alem;  // what the proxy reaches
  teste::PortalFalso direto;
  TunelParaOLoopback proxy(alem.porta());
  teste::ConfiguracaoDaInternet config;
  config.por(true, "http=" + proxy.endereco(), "<local>");

  auto cliente = montar_cliente(10s);
  ASSERT_TRUE(cliente.ok());
  // A host only the proxy can reach (.invalid is never resolved), in a
  // tunnel as for https: only there is the proxy's own answer told apart.
  auto longe = cliente->enviar(pedido("http://portal.orvan.invalid/api/ola"));
  ASSERT_TRUE(longe.ok()) << texto_do_erro(longe.erro());
  EXPECT_EQ(longe->status, 404);
  EXPECT_EQ(proxy.pedidos(), std::vector<std::string>{"CONNECT portal.orvan.invalid:80 HTTP/1.1"});
  const auto pelo_proxy = alem.pedidos();
  ASSERT_EQ(pelo_proxy.size(), 1u);
  EXPECT_EQ(pelo_proxy[0].caminho, "/api/ola");
  EXPECT_EQ(pelo_proxy[0].cabecalho("Host"), "portal.orvan.invalid");

  // Loopback is left out of the proxy by "<local>".
  auto perto = cliente->enviar(pedido(direto.origem() + "/api/perto"));
  ASSERT_TRUE(perto.ok()) << texto_do_erro(perto.erro());
  EXPECT_EQ(direto.pedidos().size(), 1u);
  EXPECT_EQ(proxy.pedidos().size(), 1u);
}

TEST(ProxyDoSistema, OClienteDeAtualizacaoPassaPeloProxy) {
  teste::PortalFalso alem;
  alem.responder("GET", "/manifesto", {.corpo = "pelo proxy"});
  TunelParaOLoopback proxy(alem.porta());
  teste::ConfiguracaoDaInternet config;
  config.por(true, proxy.endereco(), "<local>");

  auto cliente = atualizacao::ClienteDeAtualizacao::criar();
  ASSERT_TRUE(cliente.ok());
  auto r = (*cliente)->colher({"http://atualizacao.orvan.invalid/manifesto", {}, 10s}, 1024);
  ASSERT_TRUE(r.ok()) << r.erro().texto;
  EXPECT_EQ(r->corpo, "pelo proxy");
  EXPECT_EQ(proxy.pedidos(), std::vector<std::string>{"CONNECT atualizacao.orvan.invalid:80 HTTP/1.1"});
  ASSERT_EQ(alem.pedidos().size(), 1u);
  EXPECT_EQ(alem.pedidos()[0].cabecalho("Host"), "atualizacao.orvan.invalid");
}

}  // namespace
}  // namespace orvan
