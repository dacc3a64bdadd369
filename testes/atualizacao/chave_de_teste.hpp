#pragma once
// The test-only signing key pair committed beside these tests (never a
// release key): signs manifests the way orvan-publicar does.
#include <string>

namespace orvan::teste {

std::string chave_publica_de_teste();
// Standard padded Base64 of the detached Ed25519 signature of `bytes`.
std::string assinar_para_teste(const std::string& bytes);
std::string sha256_hex_de_teste(const std::string& bytes);

}  // namespace orvan::teste
