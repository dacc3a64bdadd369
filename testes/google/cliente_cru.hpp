#pragma once
// A browser connection by hand: exact bytes out, every byte of the reply back.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::teste {

#ifdef _WIN32
// Windows Sockets, started for the call (the count nests) and a socket that
// closes itself.
struct SoqueteDoCliente {
  SoqueteDoCliente() {
    WSADATA d;
    iniciado = ::WSAStartup(MAKEWORD(2, 2), &d) == 0;
    if (iniciado) s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  }
  ~SoqueteDoCliente() {
    if (s != INVALID_SOCKET) ::closesocket(s);
    if (iniciado) ::WSACleanup();
  }
  bool ok() const { return s != INVALID_SOCKET; }
  bool iniciado = false;
  SOCKET s = INVALID_SOCKET;
};
inline int esperar_dados(SOCKET s, int ms) {
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return ::WSAPoll(&p, 1, ms);
}
#else
struct SoqueteDoCliente {
  SoqueteDoCliente() : s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~SoqueteDoCliente() {
    if (s >= 0) ::close(s);
  }
  bool ok() const { return s >= 0; }
  int s;
};
inline int esperar_dados(int s, int ms) {
  pollfd p{s, POLLIN, 0};
  return ::poll(&p, 1, ms);
}
#endif

// A client connected to 127.0.0.1:`porta`, or null.
inline std::unique_ptr<SoqueteDoCliente> conectar(uint16_t porta) {
  auto c = std::make_unique<SoqueteDoCliente>();
  if (!c->ok()) return nullptr;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(porta);
  if (::connect(c->s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return nullptr;
  return c;
}

// Sends all of `dados`; false when the connection fails first.
inline bool enviar(const SoqueteDoCliente& c, std::string_view dados) {
  for (size_t feito = 0; feito < dados.size();) {
#ifdef _WIN32
    const int n = ::send(c.s, dados.data() + feito, static_cast<int>(dados.size() - feito), 0);
#else
    const ssize_t n = ::send(c.s, dados.data() + feito, dados.size() - feito, MSG_NOSIGNAL);
#endif
    if (n <= 0) return false;
    feito += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the server closes (at most `espera_ms` without a byte).
inline std::string ler_ate_fechar(const SoqueteDoCliente& c, int espera_ms) {
  std::string resposta;
  char buf[4096];
  for (;;) {
    if (esperar_dados(c.s, espera_ms) <= 0) break;
    const auto n = ::recv(c.s, buf, sizeof buf, 0);
    if (n <= 0) break;
    resposta.append(buf, static_cast<size_t>(n));
  }
  return resposta;
}

// Connects to 127.0.0.1:`porta`, sends `pedido`, and reads until the server
// closes (at most `espera_ms` without a byte). Empty when it cannot connect.
// `fechar_escrita`: says it has nothing more to send once `pedido` is out.
inline std::string conversar(uint16_t porta, std::string_view pedido, bool fechar_escrita = false,
                             int espera_ms = 15000) {
  auto c = conectar(porta);
  if (!c) return {};
  (void)enviar(*c, pedido);
#ifdef _WIN32
  if (fechar_escrita) ::shutdown(c->s, SD_SEND);
#else
  if (fechar_escrita) ::shutdown(c->s, SHUT_WR);
#endif
  return ler_ate_fechar(*c, espera_ms);
}

}  // namespace orvan::teste
