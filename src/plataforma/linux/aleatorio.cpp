/*
 * Fills a buffer with random bytes from the kernel's getrandom, or reports the system's error
 * text.
 */
#include "plataforma/aleatorio.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvan::plataforma {

Feito<> bytes_aleatorios(void* destino, size_t tamanho) {
  auto* p = static_cast<unsigned char*>(destino);
  while (tamanho > 0) {
    ssize_t n = ::getrandom(p, tamanho, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return erro(std::string("getrandom: ") + std::strerror(errno));
    }
    // getrandom may deliver only part of a request, so the loop asks for the rest.
    p += n;
    tamanho -= static_cast<size_t>(n);
  }
  return feito;
}

}  // namespace orvan::plataforma
