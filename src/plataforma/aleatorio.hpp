#pragma once
// The system's cryptographic random generator.
#include <cstddef>

#include "base/resultado.hpp"

namespace orvan::plataforma {

// Cryptographic random bytes from the OS.
Feito<> bytes_aleatorios(void* destino, size_t tamanho);

}  // namespace orvan::plataforma
