#include "plataforma/soquetes.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace orvan::plataforma {

namespace {

Erro<std::string> erro_do_sistema(const char* chamada) {
  return erro(std::string(chamada) + ": " + std::strerror(errno));
}

void fechar(intptr_t& s) {
  if (s >= 0) ::close(static_cast<int>(s));
  s = -1;
}

Feito<> com_bandeira(int fd, int bandeira, bool ligada) {
  int atuais = ::fcntl(fd, F_GETFL);
  if (atuais < 0) return erro_do_sistema("fcntl");
  int novas = ligada ? (atuais | bandeira) : (atuais & ~bandeira);
  if (::fcntl(fd, F_SETFL, novas) < 0) return erro_do_sistema("fcntl");
  return feito;
}

}  // namespace

Conexao::Conexao(Conexao&& outra) noexcept : soquete_(std::exchange(outra.soquete_, -1)) {}
Conexao& Conexao::operator=(Conexao&& outra) noexcept {
  if (this != &outra) {
    fechar(soquete_);
    soquete_ = std::exchange(outra.soquete_, -1);
  }
  return *this;
}
Conexao::~Conexao() { fechar(soquete_); }

Feito<> Conexao::bloqueante_com_limite(std::chrono::milliseconds limite) {
  int fd = static_cast<int>(soquete_);
  if (auto b = com_bandeira(fd, O_NONBLOCK, false); !b) return b;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limite.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limite.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) return erro_do_sistema("setsockopt");
  return feito;
}

Resultado<size_t> Conexao::receber(char* destino, size_t tamanho) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(soquete_), destino, tamanho, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    return erro_do_sistema("recv");
  }
}

Feito<> Conexao::enviar_tudo(std::string_view dados) {
  while (!dados.empty()) {
    // A peer that went away must not raise SIGPIPE.
    ssize_t n = ::send(static_cast<int>(soquete_), dados.data(), dados.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return erro_do_sistema("send");
    }
    dados.remove_prefix(static_cast<size_t>(n));
  }
  return feito;
}

OuvinteLocal::OuvinteLocal(OuvinteLocal&& outro) noexcept : soquete_(std::exchange(outro.soquete_, -1)) {}
OuvinteLocal& OuvinteLocal::operator=(OuvinteLocal&& outro) noexcept {
  if (this != &outro) {
    fechar(soquete_);
    soquete_ = std::exchange(outro.soquete_, -1);
  }
  return *this;
}
OuvinteLocal::~OuvinteLocal() { fechar(soquete_); }

Resultado<OuvinteLocal> OuvinteLocal::abrir(uint16_t porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return erro_do_sistema("socket");
  OuvinteLocal ouvinte(fd);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = htons(porta);
  // The loopback address only: nothing outside this machine can reach the port.
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) < 0) return erro_do_sistema("bind");
  if (::listen(fd, SOMAXCONN) < 0) return erro_do_sistema("listen");
  return ouvinte;
}

Resultado<uint16_t> OuvinteLocal::porta() const {
  sockaddr_in endereco{};
  socklen_t tamanho = sizeof endereco;
  if (::getsockname(static_cast<int>(soquete_), reinterpret_cast<sockaddr*>(&endereco), &tamanho) < 0)
    return erro_do_sistema("getsockname");
  if (endereco.sin_family != AF_INET || ntohs(endereco.sin_port) == 0) return erro("getsockname: sem porta");
  return ntohs(endereco.sin_port);
}

Feito<> OuvinteLocal::nao_bloqueante() { return com_bandeira(static_cast<int>(soquete_), O_NONBLOCK, true); }

Resultado<std::optional<Conexao>> OuvinteLocal::aceitar() {
  for (;;) {
    int c = ::accept4(static_cast<int>(soquete_), nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) return std::optional<Conexao>(Conexao(c));
    if (errno == EINTR) continue;
    // A connection reset before it was accepted is no fault of the listener.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return std::optional<Conexao>();
    return erro_do_sistema("accept");
  }
}

}  // namespace orvan::plataforma
