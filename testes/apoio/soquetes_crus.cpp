/*
 * Gives tests loopback servers whose bytes they control, and a proxy setting that lasts for one
 * scope. Escuta owns the listening socket and one accepting thread, and every accepted connection
 * gets a thread that runs the derived class's atender. Derived constructors call comecar() once
 * their members exist and their destructors call parar() first, so no thread enters atender on a
 * half-built or half-destroyed object. Waits for input poll in 50 ms rounds and look at parando(),
 * which lets parar() join the threads soon.
 */
#include "soquetes_crus.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace orvan::teste {

namespace {

constexpr int kVolta = 50;  // ms between looks at parando()

// Waits for `fd` to be readable; false when the server is stopping.
template <class Parando>
bool esperar_leitura(int fd, const Parando& parando) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, kVolta);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    if (parando()) return false;
  }
}

// Reads until the end of the head, then a Content-Length body; "" on failure.
template <class Parando>
std::string ler_pedido(int fd, const Parando& parando) {
  std::string lido;
  char buf[4096];
  size_t fim = std::string::npos;
  size_t total = 0;
  // total stays 0 until the blank line is found, so the first condition alone keeps the loop
  // going. For "GET / HTTP/1.1" without fields, fim is 14 and total 18; a length field raises
  // total by its value.
  while (fim == std::string::npos || lido.size() < total) {
    if (!esperar_leitura(fd, parando)) return {};
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    lido.append(buf, static_cast<size_t>(n));
    if (fim == std::string::npos && (fim = lido.find("\r\n\r\n")) != std::string::npos) {
      total = fim + 4;
      std::string cabeca = lido.substr(0, fim);
      for (auto& c : cabeca) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The leading line break ties the match to the start of a line, and 17 is the length of the
      // searched text; strtoull skips the space after the colon.
      if (auto p = cabeca.find("\r\ncontent-length:"); p != std::string::npos)
        total += std::strtoull(cabeca.c_str() + p + 17, nullptr, 10);
    }
  }
  return lido;
}

}  // namespace

bool escrever_tudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would kill the test process.
    ssize_t n = ::send(fd, dados.data(), dados.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dados.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Escuta::Escuta() {
  ouvinte_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t tam = sizeof a;
  if (ouvinte_ < 0 || ::bind(ouvinte_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ouvinte_, 16) != 0 ||
      ::getsockname(ouvinte_, reinterpret_cast<sockaddr*>(&a), &tam) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (ouvinte_ >= 0) ::close(ouvinte_);
    throw std::runtime_error("escuta em 127.0.0.1 falhou");
  }
  porta_ = ntohs(a.sin_port);
}

Escuta::~Escuta() {
  // Derived destructors have already called this; the joinable() checks make the repeat harmless.
  parar();
  ::close(ouvinte_);
}

void Escuta::comecar() {
  aceitador_ = std::thread([this] {
    while (esperar_leitura(ouvinte_, [this] { return parando_.load(); })) {
      int c = ::accept4(ouvinte_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard t(trava_);
      fios_.emplace_back([this, c] {
        atender(c);
        ::close(c);
      });
    }
  });
}

void Escuta::parar() {
  parando_ = true;
  // The accepting thread ends first, so fios_ can no longer grow. Holding trava_ through the joins
  // does not block ServidorCru, which locks a trava_ of its own.
  if (aceitador_.joinable()) aceitador_.join();
  std::lock_guard t(trava_);
  for (auto& f : fios_)
    if (f.joinable()) f.join();
}

ServidorCru::ServidorCru(std::string resposta) : resposta_(std::move(resposta)) { comecar(); }
ServidorCru::~ServidorCru() { parar(); }

std::string ServidorCru::origem() const { return "http://127.0.0.1:" + std::to_string(porta()); }

std::vector<std::string> ServidorCru::pedidos() const {
  std::lock_guard t(trava_);
  return pedidos_;
}

void ServidorCru::atender(int conexao) {
  std::string pedido = ler_pedido(conexao, [this] { return parando(); });
  if (pedido.empty()) return;
  {
    // Recorded before the reply goes out, so a test that has its answer also finds the request in
    // pedidos().
    std::lock_guard t(trava_);
    pedidos_.push_back(pedido);
  }
  escrever_tudo(conexao, resposta_);
}

ProxyConnect::ProxyConnect() { comecar(); }
ProxyConnect::~ProxyConnect() { parar(); }

std::string ProxyConnect::endereco() const { return "http://127.0.0.1:" + std::to_string(porta()); }

void ProxyConnect::atender(int conexao) {
  auto parando_agora = [this] { return parando(); };
  std::string pedido = ler_pedido(conexao, parando_agora);
  constexpr std::string_view kPrefixo = "CONNECT 127.0.0.1:";
  if (!pedido.starts_with(kPrefixo)) {
    ++recusados_;
    escrever_tudo(conexao, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  int porta = std::atoi(pedido.c_str() + kPrefixo.size());
  int alvo = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(porta));
  if (alvo < 0 || ::connect(alvo, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (alvo >= 0) ::close(alvo);
    escrever_tudo(conexao, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  ++tuneis_;
  // Bytes after the CONNECT head already belong to the tunnel.
  std::string sobra = pedido.substr(pedido.find("\r\n\r\n") + 4);
  if (escrever_tudo(conexao, "HTTP/1.1 200 Connection established\r\n\r\n") && escrever_tudo(alvo, sobra)) {
    char buf[65536];
    for (bool aberto = true; aberto && !parando();) {
      pollfd p[2] = {{conexao, POLLIN, 0}, {alvo, POLLIN, 0}};
      if (::poll(p, 2, kVolta) <= 0) continue;
      for (int i = 0; i < 2 && aberto; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        // What came from one end goes to the other: p[1 - i] is the opposite socket. End of data,
        // an error or a failed write on either side ends the whole tunnel.
        aberto = n > 0 && escrever_tudo(p[1 - i].fd, std::string_view(buf, static_cast<size_t>(n)));
      }
    }
  }
  ::close(alvo);
}

ProxyNoAmbiente::ProxyNoAmbiente(const std::string& endereco) {
  for (const char* nome : {"http_proxy", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* valor = std::getenv(nome);
    antes_.emplace_back(nome, valor ? std::optional<std::string>(valor) : std::nullopt);
    ::unsetenv(nome);
  }
  ::setenv("http_proxy", endereco.c_str(), 1);
}

ProxyNoAmbiente::~ProxyNoAmbiente() {
  for (const auto& [nome, valor] : antes_) {
    if (valor)
      ::setenv(nome.c_str(), valor->c_str(), 1);
    else
      ::unsetenv(nome.c_str());
  }
}

}  // namespace orvan::teste
