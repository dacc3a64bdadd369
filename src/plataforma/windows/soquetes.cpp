/*
 * Serves TCP on the loopback address: a listener and the connections it accepts, each owning one
 * socket kept as an intptr_t, with -1 for none. abrir readies Winsock, binds and listens;
 * esperar_leitura then tells which sockets need attention, and aceitar or receber attends to them.
 * Accepted connections do not block, so an empty optional from receber means no data yet, not an
 * error. Failures carry the name of the Winsock call and the system's text.
 */
#include "plataforma/soquetes.hpp"

#include <winsock2.h>
// winsock2.h before windows.h
#include <windows.h>

#include <mutex>
#include <string>
#include <utility>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {

// Call this straight after the failing call, since another Winsock call may replace the thread's
// last error.
Erro<std::string> erro_do_winsock(const char* chamada) {
  return erro(std::string(chamada) + ": " + texto_do_erro_windows(static_cast<unsigned long>(::WSAGetLastError())));
}

SOCKET soquete(intptr_t valor) { return static_cast<SOCKET>(valor); }

// Resets the caller's variable to -1, so closing again does nothing.
void fechar_soquete(intptr_t& s) {
  if (s != -1) ::closesocket(soquete(s));
  s = -1;
}

// Windows Sockets start once per process and stay up until it ends.
Feito<> iniciar_winsock() {
  static std::once_flag uma_vez;
  // WSAStartup returns its error code directly instead of through WSAGetLastError. The code is
  // kept, so a failed start is reported again to later callers without another try.
  static int resultado = 0;
  std::call_once(uma_vez, [] {
    WSADATA dados;
    resultado = ::WSAStartup(MAKEWORD(2, 2), &dados);
  });
  if (resultado != 0) return erro("WSAStartup: " + texto_do_erro_windows(static_cast<unsigned long>(resultado)));
  return feito;
}

Feito<> modo_nao_bloqueante(intptr_t s, bool ligado) {
  u_long valor = ligado ? 1 : 0;
  if (::ioctlsocket(soquete(s), FIONBIO, &valor) != 0) return erro_do_winsock("ioctlsocket");
  return feito;
}

}  // namespace

// The source is left at -1, so its destructor does not close the socket that moved here.
Conexao::Conexao(Conexao&& outra) noexcept : soquete_(std::exchange(outra.soquete_, -1)) {}
Conexao& Conexao::operator=(Conexao&& outra) noexcept {
  if (this != &outra) {
    fechar_soquete(soquete_);
    soquete_ = std::exchange(outra.soquete_, -1);
  }
  return *this;
}
Conexao::~Conexao() { fechar_soquete(soquete_); }

// There are three outcomes besides an error: a positive count is data, 0 means the peer closed its
// sending side, and an empty optional means nothing has arrived. Ask for at least one byte, or a 0
// cannot be told from a close.
Resultado<std::optional<size_t>> Conexao::receber(char* destino, size_t tamanho) {
  const int pedido = tamanho > 65536 ? 65536 : static_cast<int>(tamanho);
  for (;;) {
    int n = ::recv(soquete(soquete_), destino, pedido, 0);
    if (n >= 0) return std::optional<size_t>(static_cast<size_t>(n));
    const int e = ::WSAGetLastError();
    if (e == WSAEINTR) continue;
    if (e == WSAEWOULDBLOCK) return std::optional<size_t>();
    return erro_do_winsock("recv");
  }
}

Feito<> Conexao::enviar_tudo(std::string_view dados) {
  while (!dados.empty()) {
    const int pedaco = dados.size() > 65536 ? 65536 : static_cast<int>(dados.size());
    int n = ::send(soquete(soquete_), dados.data(), pedaco, 0);
    if (n < 0) {
      if (::WSAGetLastError() == WSAEINTR) continue;
      return erro_do_winsock("send");
    }
    // send may take fewer bytes than offered: if 40000 of 65536 go out, the next round starts at
    // byte 40000.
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

// Port 0 lets the system choose a free port, which porta() then reports.
Resultado<OuvinteLocal> OuvinteLocal::abrir(uint16_t porta) {
  if (auto w = iniciar_winsock(); !w) return erro(w.erro());
  // Not inherited by programs this process starts.
  SOCKET s =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return erro_do_winsock("socket");
  // Owned from here on, so the error returns below close the socket. Each error text is built
  // before that close runs.
  OuvinteLocal ouvinte(static_cast<intptr_t>(s));
  // No other program may bind the same port over ours.
  BOOL exclusivo = TRUE;
  // This has to be set before bind to take effect.
  if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusivo), sizeof exclusivo) !=
      0)
    return erro_do_winsock("setsockopt");
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_port = ::htons(porta);
  // The loopback address only: nothing outside this machine can reach the port.
  endereco.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0) return erro_do_winsock("bind");
  if (::listen(s, SOMAXCONN) != 0) return erro_do_winsock("listen");
  return ouvinte;
}

Resultado<uint16_t> OuvinteLocal::porta() const {
  sockaddr_in endereco{};
  int tamanho = sizeof endereco;
  if (::getsockname(soquete(soquete_), reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0)
    return erro_do_winsock("getsockname");
  // Port 0 here would mean the socket is not bound yet.
  if (endereco.sin_family != AF_INET || ::ntohs(endereco.sin_port) == 0) return erro("getsockname: sem porta");
  return ::ntohs(endereco.sin_port);
}

Feito<> OuvinteLocal::nao_bloqueante() { return modo_nao_bloqueante(soquete_, true); }

// An empty optional means there is no connection to take now; the listener itself is still usable.
Resultado<std::optional<Conexao>> OuvinteLocal::aceitar() {
  for (;;) {
    SOCKET c = ::accept(soquete(soquete_), nullptr, nullptr);
    if (c != INVALID_SOCKET) {
      // Wrapped first, so a failure to change the mode closes the accepted socket.
      Conexao conexao(static_cast<intptr_t>(c));
      // It inherits the listener's mode; it must not block whatever that is.
      if (auto m = modo_nao_bloqueante(conexao.soquete_, true); !m) return erro(m.erro());
      return std::optional<Conexao>(std::move(conexao));
    }
    const int e = ::WSAGetLastError();
    if (e == WSAEINTR) continue;
    // A connection reset before it was accepted is no fault of the listener.
    if (e == WSAEWOULDBLOCK || e == WSAECONNRESET) return std::optional<Conexao>();
    return erro_do_winsock("accept");
  }
}

// Waits until the listener or a connection has something to report, or the time runs out. The
// result's conexoes has the same order and length as the span, whose pointers must not be null.
Resultado<Prontos> esperar_leitura(const OuvinteLocal& ouvinte, std::span<const Conexao* const> conexoes,
                                   std::chrono::milliseconds limite) {
  std::vector<WSAPOLLFD> vigiados;
  vigiados.reserve(conexoes.size() + 1);
  // POLLRDNORM only: WSAPoll refuses POLLPRI, which POLLIN includes here.
  vigiados.push_back({soquete(ouvinte.soquete_), POLLRDNORM, 0});
  for (const Conexao* c : conexoes) vigiados.push_back({soquete(c->soquete_), POLLRDNORM, 0});
  // A negative timeout would make WSAPoll wait without end, so it becomes 0. A single wait lasts
  // at most 60000 ms, so with a longer limit the call can return early with nothing ready.
  const INT ms = limite.count() < 0 ? 0 : limite.count() > 60000 ? 60000 : static_cast<INT>(limite.count());
  Prontos prontos{false, std::vector<bool>(conexoes.size(), false)};
  if (::WSAPoll(vigiados.data(), static_cast<ULONG>(vigiados.size()), ms) == SOCKET_ERROR) {
    if (::WSAGetLastError() == WSAEINTR) return prontos;
    return erro_do_winsock("WSAPoll");
  }
  // Any event counts, including a hang-up or an error that was not asked for, so the caller's next
  // aceitar or receber meets the condition instead of the poll hiding it.
  prontos.ouvinte = vigiados[0].revents != 0;
  for (size_t i = 0; i < conexoes.size(); ++i) prontos.conexoes[i] = vigiados[i + 1].revents != 0;
  return prontos;
}

}  // namespace orvan::plataforma
