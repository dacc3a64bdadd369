#include "plataforma/aleatorio.hpp"

#include <windows.h>
// windows.h first
#include <bcrypt.h>

#include <algorithm>
#include <string>

namespace orvan::plataforma {

// BCryptGenRandom with the system's preferred generator is what Windows
// documents as equivalent to ProcessPrng; ProcessPrng itself is missing from
// Wine 8's bcryptprimitives, where the tests run.
Feito<> bytes_aleatorios(void* destino, size_t tamanho) {
  auto* p = static_cast<unsigned char*>(destino);
  while (tamanho > 0) {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(tamanho, 1u << 30));
    const NTSTATUS s = ::BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (s < 0) return erro("BCryptGenRandom: NTSTATUS " + std::to_string(static_cast<unsigned long>(s)));
    p += n;
    tamanho -= n;
  }
  return feito;
}

}  // namespace orvan::plataforma
