/*
 * Computes SHA-256 through Windows CNG, fed in pieces by acrescentar and ended once by concluir.
 * The falhou_ flag carries a failure from the constructor or a piece forward to concluir, the one
 * place that reports it.
 */
#include "plataforma/sha256.hpp"

#include <windows.h>
// windows.h first
#include <bcrypt.h>

namespace orvan::plataforma {

namespace {
// One CNG hash object; the provider handle lives as long as the hash.
struct EstadoCng {
  BCRYPT_ALG_HANDLE algoritmo = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};
}  // namespace

Sha256::Sha256() : estado_(new EstadoCng) {
  auto* e = static_cast<EstadoCng*>(estado_);
  // The || skips creating the hash when the provider did not open.
  falhou_ = ::BCryptOpenAlgorithmProvider(&e->algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
            ::BCryptCreateHash(e->algoritmo, &e->hash, nullptr, 0, nullptr, 0, 0) < 0;
}

Sha256::~Sha256() {
  auto* e = static_cast<EstadoCng*>(estado_);
  // The hash goes before the provider it was created from.
  if (e->hash) ::BCryptDestroyHash(e->hash);
  if (e->algoritmo) ::BCryptCloseAlgorithmProvider(e->algoritmo, 0);
  delete e;
}

void Sha256::acrescentar(const void* dados, size_t tamanho) {
  auto* e = static_cast<EstadoCng*>(estado_);
  auto* p = static_cast<PUCHAR>(const_cast<void*>(dados));
  while (!falhou_ && tamanho > 0) {
    // CNG takes a 32-bit length, so input goes in pieces of at most 1 GiB: 2.5 GiB takes three
    // calls.
    const ULONG n = static_cast<ULONG>(tamanho > (1u << 30) ? (1u << 30) : tamanho);
    falhou_ = ::BCryptHashData(e->hash, p, n, 0) < 0;
    p += n;
    tamanho -= n;
  }
}

Resultado<std::array<uint8_t, 32>> Sha256::concluir() {
  std::array<uint8_t, 32> saida{};
  auto* e = static_cast<EstadoCng*>(estado_);
  if (falhou_ || ::BCryptFinishHash(e->hash, saida.data(), static_cast<ULONG>(saida.size()), 0) < 0) {
    falhou_ = true;
    return erro("SHA-256 falhou no CNG");
  }
  // A second concluir therefore returns an error, and a later acrescentar does nothing.
  falhou_ = true;  // finished: no more input
  return saida;
}

}  // namespace orvan::plataforma
