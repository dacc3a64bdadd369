#pragma once
// SHA-256.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/resultado.hpp"

namespace orvan::plataforma {

// Incremental SHA-256 from the system's cryptography (libcrypto here).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void acrescentar(const void* dados, size_t tamanho);
  // The digest; fails if the library failed at any step.
  Resultado<std::array<uint8_t, 32>> concluir();

 private:
  void* estado_;
  bool falhou_ = false;
};

}  // namespace orvan::plataforma
