/*
 * Uses the kernel's refusal to bind one abstract name twice as the lock. tomar_trava tries to
 * bind; the winner listens, while a loser connects to the winner, checks its user and knocks. The
 * primary then calls aceitar_segunda_copia when its descriptor is readable, to learn that another
 * copy came.
 */
#include "casco_gtk/trava_de_instancia.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace orvan::casco_gtk {

namespace {

// Reads errno, so it has to run before close or another call can change it.
std::string texto_do_erro(const char* o_que) { return std::string(o_que) + ": " + std::strerror(errno); }

socklen_t endereco(const std::string& nome, sockaddr_un& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL, no file on disk.
  const size_t n = std::min(nome.size(), sizeof sa.sun_path - 1);
  std::memcpy(sa.sun_path + 1, nome.data(), n);
  // The length ends at the last name byte, because in an abstract address trailing NULs would
  // count as part of the name.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// A failed query counts as another user.
bool mesmo_usuario(int descritor) {
  ucred cred{};
  socklen_t tamanho = sizeof cred;
  if (getsockopt(descritor, SOL_SOCKET, SO_PEERCRED, &cred, &tamanho) != 0) return false;
  return cred.uid == getuid();
}

}  // namespace

std::string nome_da_trava(const std::string& pasta_de_dados) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a: short and stable, not a secret
  for (unsigned char c : pasta_de_dados) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return "orvan-launcher-" + std::to_string(getuid()) + "-" + hex;
}

Resultado<Posse> tomar_trava(const std::string& nome, int tentativas, std::chrono::milliseconds pausa) {
  sockaddr_un sa;
  const socklen_t tamanho = endereco(nome, sa);
  // With the defaults, a holder that never listens costs 50 pauses of 10 ms, about half a second,
  // before the error.
  for (int i = 0; i < tentativas; ++i) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return erro(texto_do_erro("socket"));
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), tamanho) == 0) {
      if (listen(s, 16) != 0) {
        auto e = texto_do_erro("listen");
        close(s);
        return erro(e);
      }
      // The shell's main loop accepts when the socket is readable; never block it.
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
      // The descriptor stays open and passes to the caller; closing it would free the name.
      return Posse(Primaria{s});
    }
    if (errno != EADDRINUSE) {
      auto e = texto_do_erro("bind");
      close(s);
      return erro(e);
    }
    // Someone holds the name: knock.
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), tamanho) == 0) {
      if (!mesmo_usuario(s)) {
        close(s);
        return erro("a trava " + nome + " pertence a outro usuario");
      }
      const char ola = '1';
      ssize_t escrito;
      do escrito = write(s, &ola, 1);
      while (escrito < 0 && errno == EINTR);
      close(s);
      return Posse(Secundaria{});
    }
    // Bound but not yet listening, or gone between our bind and connect.
    close(s);
    std::this_thread::sleep_for(pausa);
  }
  return erro("a trava " + nome + " nao respondeu");
}

bool aceitar_segunda_copia(int descritor) {
  int c = accept4(descritor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // Also the path when no copy is waiting, since the listening socket does not block.
  if (c < 0) return false;
  const bool nosso = mesmo_usuario(c);
  close(c);
  return nosso;
}

}  // namespace orvan::casco_gtk
