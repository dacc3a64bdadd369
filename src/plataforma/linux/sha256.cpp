/*
 * Feeds bytes to a libcrypto digest context and hands back the 32-byte result. A failure at any
 * step stays in falhou_, so callers learn of it from concluir.
 */
#include "plataforma/sha256.hpp"

#include <openssl/evp.h>

namespace orvan::plataforma {

Sha256::Sha256() : estado_(EVP_MD_CTX_new()) {
  auto* ctx = static_cast<EVP_MD_CTX*>(estado_);
  falhou_ = !ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(estado_)); }

void Sha256::acrescentar(const void* dados, size_t tamanho) {
  if (falhou_ || tamanho == 0) return;
  falhou_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(estado_), dados, tamanho) != 1;
}

Resultado<std::array<uint8_t, 32>> Sha256::concluir() {
  std::array<uint8_t, 32> saida{};
  unsigned int n = 0;
  if (falhou_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(estado_), saida.data(), &n) != 1 || n != saida.size()) {
    falhou_ = true;
    return erro("SHA-256 falhou na libcrypto");
  }
  // The context is finalised: the flag turns later acrescentar calls into no-ops and a second
  // concluir into an error.
  falhou_ = true;  // finished: no more input
  return saida;
}

}  // namespace orvan::plataforma
