#pragma once
// A self-signed certificate for 127.0.0.1, made at run time (no key is kept
// in the repository).
#include <filesystem>

namespace orvan::teste {

struct CertificadoDeTeste {
  std::filesystem::path certificado;  // PEM, also its own CA
  std::filesystem::path chave;        // PEM
};

// Writes "certificado.pem" and "chave.pem" into `pasta`; throws on failure.
CertificadoDeTeste gerar_certificado(const std::filesystem::path& pasta);

}  // namespace orvan::teste
