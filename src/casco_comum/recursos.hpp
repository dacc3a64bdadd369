#pragma once
// The page assets compiled into the launcher and the answers both shells
// give for them. Plain data: each shell's scheme or request handler only
// copies a RespostaDeRecurso into its web view's types.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::casco_comum {

struct Recurso {
  const char* caminho;              // "/index.html"
  const char* tipo;                 // MIME type sent as Content-Type
  const unsigned char* comprimido;  // zlib stream
  uint32_t tamanho_comprimido;
  uint32_t tamanho;
};

// Generated at build time from the page's build output.
std::span<const Recurso> recursos_compilados();
// The pages' Content-Security-Policy.
const char* politica_de_seguranca();

struct RespostaDeRecurso {
  int status = 200;
  std::string razao = "OK";
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // Content-Type first
  std::string corpo;
};

// Answers a request path ("/splash.html?x=1", "/" for the main page) from the
// table. Unknown paths answer 404; every answer carries the policy.
RespostaDeRecurso responder_recurso(std::span<const Recurso> tabela, std::string_view politica,
                                    std::string_view caminho);

}  // namespace orvan::casco_comum
