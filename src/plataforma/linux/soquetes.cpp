/*
 * Carries TCP over the loopback address: a listener hands out connections, and a poll tells which
 * sockets have something to read. After abrir, esperar_leitura watches the listener together with
 * the connections passed to it, and aceitar and receber then pick up what arrived. These two
 * answer an empty optional, not an error, when nothing is there yet, so a loop can go back to
 * waiting. Each object owns one descriptor and closes it when destroyed or when another is moved
 * in.
 */
#include "plataforma/soquetes.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

void fechar_soquete(intptr_t& s) {
  if (s >= 0) ::close(static_cast<int>(s));
  s = -1;
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and one bit
// is changed.
Feito<> com_bandeira(int fd, int bandeira, bool ligada) {
  int atuais = ::fcntl(fd, F_GETFL);
  if (atuais < 0) return erro_do_sistema("fcntl");
  int novas = ligada ? (atuais | bandeira) : (atuais & ~bandeira);
  if (::fcntl(fd, F_SETFL, novas) < 0) return erro_do_sistema("fcntl");
  return feito;
}

}  // namespace

// The source is left with -1, which fechar_soquete skips, so the descriptor is closed once.
Conexao::Conexao(Conexao&& outra) noexcept : soquete_(std::exchange(outra.soquete_, -1)) {}
Conexao& Conexao::operator=(Conexao&& outra) noexcept {
  if (this != &outra) {
    fechar_soquete(soquete_);
    soquete_ = std::exchange(outra.soquete_, -1);
  }
  return *this;
}
Conexao::~Conexao() { fechar_soquete(soquete_); }

Resultado<std::optional<size_t>> Conexao::receber(char* destino, size_t tamanho) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(soquete_), destino, tamanho, 0);
    // With a non-zero tamanho, 0 means the peer closed its side; the empty optional below means no
    // data yet.
    if (n >= 0) return std::optional<size_t>(static_cast<size_t>(n));
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<size_t>();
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
    // send may take part of the data: after 300 of 1000 bytes, the next turn sends the remaining
    // 700.
    dados.remove_prefix(static_cast<size_t>(n));
  }
  return feito;
}

OuvinteLocal::OuvinteLocal(OuvinteLocal&& outro) noexcept : soquete_(std::exchange(outro.soquete_, -1)) {}
OuvinteLocal& OuvinteLocal::operator=(OuvinteLocal&& outro) noexcept {
  if (this != &outro) {
    fechar_soquete(soquete_);
    soquete_ = std::exchange(outro.soquete_, -1);
  }
  return *this;
}
OuvinteLocal::~OuvinteLocal() { fechar_soquete(soquete_); }

Resultado<OuvinteLocal> OuvinteLocal::abrir(uint16_t porta) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return erro_do_sistema("socket");
  // Owns fd from here on, so the error returns below close it; their text is built from errno
  // before that close.
  OuvinteLocal ouvinte(fd);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  // With porta 0 the system picks a free port, which porta() then reads back.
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
    // SOCK_NONBLOCK applies to the new connection; the listener itself waits here unless
    // nao_bloqueante was called.
    int c = ::accept4(static_cast<int>(soquete_), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c >= 0) return std::optional<Conexao>(Conexao(c));
    if (errno == EINTR) continue;
    // A connection reset before it was accepted is no fault of the listener.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) return std::optional<Conexao>();
    return erro_do_sistema("accept");
  }
}

Resultado<Prontos> esperar_leitura(const OuvinteLocal& ouvinte, std::span<const Conexao* const> conexoes,
                                   std::chrono::milliseconds limite) {
  std::vector<pollfd> vigiados;
  vigiados.reserve(conexoes.size() + 1);
  vigiados.push_back({static_cast<int>(ouvinte.soquete_), POLLIN, 0});
  for (const Conexao* c : conexoes) vigiados.push_back({static_cast<int>(c->soquete_), POLLIN, 0});
  // poll takes a negative time as no limit, so -5 becomes 0; 90000 is cut to 60000.
  const auto ms = limite.count() < 0 ? 0 : limite.count() > 60000 ? 60000 : static_cast<int>(limite.count());
  Prontos prontos{false, std::vector<bool>(conexoes.size(), false)};
  if (::poll(vigiados.data(), vigiados.size(), ms) < 0) {
    // A signal ends the wait early and looks like a time-out: nothing is marked ready.
    if (errno == EINTR) return prontos;
    return erro_do_sistema("poll");
  }
  // Non-zero also covers errors and hang-ups, which poll reports unasked, so the next call on that
  // socket finds them.
  prontos.ouvinte = vigiados[0].revents != 0;
  // The listener took slot 0, so connection i sits at i + 1.
  for (size_t i = 0; i < conexoes.size(); ++i) prontos.conexoes[i] = vigiados[i + 1].revents != 0;
  return prontos;
}

}  // namespace orvan::plataforma
