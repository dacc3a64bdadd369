#pragma once
// The page side of the bridge over WebView2 and the texts that cross it.
// The page sees the same window.__ORVAN_PONTE__ as on Linux (invoke, canal,
// escutar; see casco_gtk/ponte.hpp for the contract and the reserved
// "__janela__:*" names). Here a call is posted with
// chrome.webview.postMessage as {"id", "nome", "args"} text, and its answer
// comes back by ExecuteScript as __ORVAN_ENTREGA__.resposta(id, envelope).
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/comandos.hpp"

namespace orvan::casco_webview2 {

inline constexpr std::string_view kPrefixoDaJanela = "__janela__:";
// Channel numbers of window k are (k << kBitsDoCanal) + 1, + 2, ...
inline constexpr unsigned kBitsDoCanal = 24;

// Injected before any page script runs, in every document of a window.
std::string script_da_ponte(uint32_t base_dos_canais);

struct Pedido {
  uint64_t id = 0;
  std::string nome;
  Json args;
};
// Reads what the page posted; an error for anything but an object with a
// positive integer id and a text name.
Resultado<Pedido> ler_pedido(std::string_view texto);

// Scripts that settle call `id`, deliver a channel message and an event.
// Values go in as JSON literals: no page text is ever evaluated as code.
std::string script_da_resposta(uint64_t id, const Resposta& resposta);
std::string script_do_canal(uint32_t canal, uint32_t indice, const Json& mensagem);
std::string script_do_evento(std::string_view evento, const Json& carga);

}  // namespace orvan::casco_webview2
