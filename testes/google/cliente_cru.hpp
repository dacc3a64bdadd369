#pragma once
// A browser connection by hand: exact bytes out, every byte of the reply back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::teste {

// Connects to 127.0.0.1:`porta`, sends `pedido`, and reads until the server
// closes (at most `espera_ms` without a byte). Empty when it cannot connect.
// `fechar_escrita`: says it has nothing more to send once `pedido` is out.
inline std::string conversar(uint16_t porta, std::string_view pedido, bool fechar_escrita = false,
                             int espera_ms = 15000) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(porta);
  std::string resposta;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    for (size_t feito = 0; feito < pedido.size();) {
      ssize_t n = ::send(fd, pedido.data() + feito, pedido.size() - feito, MSG_NOSIGNAL);
      if (n <= 0) break;
      feito += static_cast<size_t>(n);
    }
    if (fechar_escrita) ::shutdown(fd, SHUT_WR);
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, espera_ms) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      resposta.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return resposta;
}

}  // namespace orvan::teste
