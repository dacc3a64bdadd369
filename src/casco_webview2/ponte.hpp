#pragma once
// The page side of the bridge over WebView2 and the texts that cross it.
// The page sees the same window.__ORVAN_PONTE__ as on Linux (invoke, canal,
// escutar; see casco_gtk/ponte.hpp for the contract and the reserved
// "__janela__:*" names). Here a call is posted with
// chrome.webview.postMessage as {"id", "nome", "args"} text, and its answer
// comes back by ExecuteScript as __ORVAN_ENTREGA__.resposta(id, envelope).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "casco_comum/ponte_comum.hpp"
#include "nucleo/comandos.hpp"

namespace orvan::casco_webview2 {

using casco_comum::kBitsDoCanal;
using casco_comum::kPrefixoDaJanela;
using casco_comum::script_do_canal;
using casco_comum::script_do_evento;

// Injected before any page script runs, in every document of a window.
std::string script_da_ponte(uint32_t base_dos_canais);

struct Pedido {
  uint64_t id = 0;
  std::string nome;
  Json args;
  std::optional<std::string> recusa;  // answered to `id` in place of running the call
};
// Reads what the page posted; an error for anything but an object with a
// positive integer id and a text name. A request the strict reader refuses
// (a member given twice) comes back with its `recusa`.
Resultado<Pedido> ler_pedido(std::string_view texto);

// The script that settles call `id`; its value goes in as a JSON literal.
std::string script_da_resposta(uint64_t id, const Resposta& resposta);

}  // namespace orvan::casco_webview2
