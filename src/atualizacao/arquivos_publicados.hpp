#pragma once
// The fetch of the three small published files.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "atualizacao/cliente_de_atualizacao.hpp"
#include "atualizacao/manifesto.hpp"
#include "base/resultado.hpp"

namespace orvan::atualizacao {

// One update run's shared pieces.
struct ContextoDaAtualizacao {
  ClienteDeAtualizacao* cliente = nullptr;
  std::string base;  // ends in "/"
  std::string chave_publica;
  std::vector<std::chrono::milliseconds> pausas_do_download;
  std::function<void(std::chrono::milliseconds)> esperar;
};

struct ArquivoPequeno {
  const char* nome;
  std::chrono::milliseconds limite;
  uint64_t teto;
};
inline constexpr ArquivoPequeno kVersaoJson{"versao.json", std::chrono::seconds(10), 4096};
inline constexpr ArquivoPequeno kManifestoJson{"manifest.json", std::chrono::seconds(120), kTetoDoManifesto};
inline constexpr ArquivoPequeno kManifestoSig{"manifest.sig", std::chrono::seconds(10), 1024};

struct FalhaDaBusca {
  bool inalcancavel = false;  // not sent or not read to the end; otherwise refused
  std::string texto;
};

Resultado<std::string, FalhaDaBusca> buscar_arquivo_pequeno(const ContextoDaAtualizacao& contexto,
                                                            const ArquivoPequeno& arquivo);

// The build setting checked by the address rule, with "/" appended to its
// path when missing. Error: "ORVAN_UPDATE: " and the rule's text.
Resultado<std::string> base_da_atualizacao(std::string_view configurada);

}  // namespace orvan::atualizacao
