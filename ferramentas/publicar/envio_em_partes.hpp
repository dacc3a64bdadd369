#pragma once
// Large objects in a multipart upload, resumable: a journal on this machine
// keeps the upload's id and the parts the store confirmed, so that running the
// same command again after a cut sends only the parts still missing.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/resultado.hpp"
#include "cliente_s3.hpp"
#include "progresso.hpp"

namespace orvan::publicar {

inline constexpr uint64_t kParteMinima = 5ull << 20;  // the store's floor, but for the last part
inline constexpr uint64_t kPartePadrao = 64ull << 20;
inline constexpr uint64_t kMaximoDePartes = 10000;

struct ObjetoAEnviar {
  std::string chave;
  std::filesystem::path origem;
  std::string sha256;
  uint64_t tamanho = 0;
  Cabecalhos cabecalhos;  // stored with the object: type, cache, metadata
};

struct OpcoesDoEnvio {
  uint64_t tamanho_da_parte = kPartePadrao;
  std::filesystem::path pasta_dos_diarios;
  Tentativas tentativas;
};

// The part size for an object: `pedido`, raised when the object would need
// more parts than the store allows.
uint64_t tamanho_da_parte_para(uint64_t tamanho, uint64_t pedido);

Feito<> enviar_em_partes(ClienteS3& cliente, const ObjetoAEnviar& objeto, const OpcoesDoEnvio& opcoes,
                         Progresso& progresso);

}  // namespace orvan::publicar
