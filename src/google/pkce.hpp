#pragma once
// The PKCE pair (method S256) and the state of one attempt, from the
// system's random generator, in URL-safe Base64 without padding.
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan::google {

struct Pkce {
  std::string verificador;  // 32 random bytes: 43 characters
  std::string desafio;      // SHA-256 of the verifier's characters
  std::string estado;       // 16 random bytes: 22 characters
};

Resultado<Pkce> gerar_pkce();

// URL-safe Base64 without padding.
std::string base64_url(std::string_view bytes);
// The S256 challenge of a verifier.
Resultado<std::string> desafio_de(std::string_view verificador);

}  // namespace orvan::google
