/*
 * Holds one complete page per language, joined at compile time, and wraps the chosen one in a full
 * HTTP reply. The pages load nothing else, so a single reply is enough for the browser to show
 * them.
 */
#include "google/pagina_de_volta.hpp"

namespace orvan::google {

namespace {

// Built by joining adjacent string literals, so LANG and FRASE must be literals themselves.
#define ORVAN_PAGINA(LANG, FRASE)                                                                                 \
  "<!doctype html><html lang=\"" LANG                                                                             \
  "\"><meta charset=\"utf-8\"><title>Orvan</title><body "                                                         \
  "style=\"margin:0;height:100vh;display:grid;place-items:center;background:#141210;color:#e8e2d9;font:16px/1.5 " \
  "system-ui,sans-serif\"><p>" FRASE "</p>"

constexpr std::string_view kPortugues = ORVAN_PAGINA("pt-BR", "Pode fechar esta aba e voltar ao launcher.");
constexpr std::string_view kIngles = ORVAN_PAGINA("en", "You can close this tab and go back to the launcher.");
constexpr std::string_view kEspanhol = ORVAN_PAGINA("es", "Puedes cerrar esta pestaña y volver al launcher.");

#undef ORVAN_PAGINA

}  // namespace

std::string_view pagina_de_volta(configuracao::IdiomaDoJogo idioma) {
  switch (idioma) {
    case configuracao::IdiomaDoJogo::Portugues:
      return kPortugues;
    case configuracao::IdiomaDoJogo::Espanhol:
      return kEspanhol;
    case configuracao::IdiomaDoJogo::Ingles:
      break;
  }
  // A value outside the enumerators also ends here, so the caller gets a page in every case.
  return kIngles;
}

std::string resposta_http(std::string_view pagina) {
  // Content-Length counts bytes, as HTTP requires: the "ñ" of the Spanish page adds two in UTF-8.
  // A smaller number would make the browser cut the page short.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(pagina.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" +
         std::string(pagina);
}

}  // namespace orvan::google
