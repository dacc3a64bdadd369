/*
 * Reads a whole file into a string, piece by piece until read returns 0, so no size is needed
 * beforehand.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/arquivos.hpp"

namespace orvan::plataforma {

Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  // Only ENOENT sets the flag, telling a missing file from an unreadable one.
  if (fd < 0) return erro(FalhaDeLeitura{errno == ENOENT, std::strerror(errno)});
  std::string dados;
  char pedaco[65536];
  for (;;) {
    ssize_t n = ::read(fd, pedaco, sizeof pedaco);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first: close may overwrite errno.
      int e = errno;
      ::close(fd);
      return erro(FalhaDeLeitura{false, std::strerror(e)});
    }
    if (n == 0) break;
    dados.append(pedaco, static_cast<size_t>(n));
  }
  ::close(fd);
  return dados;
}

}  // namespace orvan::plataforma
