/*
 * Answers page requests from a table of zlib-compressed resources held in memory.
 * responder_recurso normalises the path, looks for an exact match and inflates it, and its 200,
 * 404 and 500 replies all go through com_cabecalhos, so errors carry the same policy headers as
 * content.
 */
#include "casco_comum/recursos.hpp"

#include <zlib.h>

namespace orvan::casco_comum {

namespace {

RespostaDeRecurso com_cabecalhos(int status, std::string razao, std::string tipo, std::string corpo,
                                 std::string_view politica) {
  RespostaDeRecurso r;
  r.status = status;
  r.razao = std::move(razao);
  r.cabecalhos = {{"Content-Type", std::move(tipo)},
                  {"Content-Security-Policy", std::string(politica)},
                  {"X-Content-Type-Options", "nosniff"},
                  {"Cache-Control", "no-store"}};
  r.corpo = std::move(corpo);
  return r;
}

}  // namespace

RespostaDeRecurso responder_recurso(std::span<const Recurso> tabela, std::string_view politica,
                                    std::string_view caminho) {
  // "/app.js?v=2" becomes "/app.js", and "/?x" becomes "/" and then the index page.
  caminho = caminho.substr(0, caminho.find_first_of("?#"));
  if (caminho.empty() || caminho == "/") caminho = "/index.html";
  for (const Recurso& r : tabela) {
    if (r.comprimido == nullptr || caminho != r.caminho) continue;
    std::string corpo(r.tamanho, '\0');
    uLongf tamanho = r.tamanho;
    // uncompress overwrites tamanho with the bytes it produced, so output shorter than the table
    // declares is also answered with 500.
    if (uncompress(reinterpret_cast<Bytef*>(corpo.data()), &tamanho, r.comprimido, r.tamanho_comprimido) != Z_OK ||
        tamanho != r.tamanho)
      return com_cabecalhos(500, "Internal Server Error", "text/plain; charset=utf-8", "recurso corrompido", politica);
    return com_cabecalhos(200, "OK", r.tipo, std::move(corpo), politica);
  }
  return com_cabecalhos(404, "Not Found", "text/plain; charset=utf-8", "nao encontrado", politica);
}

}  // namespace orvan::casco_comum
