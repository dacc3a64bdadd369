#pragma once
// The page side of the bridge and the texts that cross it. No GTK here.
//
// The page sees window.__ORVAN_PONTE__ with:
//   invoke(nome, args): Promise  resolves with the command's JSON result;
//     rejects with the command's error value (a JSON object) or, for the
//     shell's own errors, a string.
//   canal(aoChegar): number  registers a channel; the core's messages on it
//     reach aoChegar(indice, mensagem), indices from 0 in send order.
//   escutar(evento, aoChegar): Promise<() => void>  core events to every window.
// A channel travels inside args as "__CHANNEL__:N" (JSON.stringify calls the
// page's toJSON). Each window numbers its channels from its own base, so the
// number alone tells the shell which window a message goes to.
//
// Names the shell answers itself, never passed to the core (the title bar's
// window operations on the calling window):
//   "__janela__:arrastar"   start moving the window with the pressed button
//   "__janela__:minimizar"  minimise
//   "__janela__:fechar"     close; the event loop ends with the last window
#include <cstdint>
#include <string>
#include <string_view>

#include "casco_comum/ponte_comum.hpp"
#include "nucleo/comandos.hpp"

namespace orvan::casco_gtk {

inline constexpr std::string_view kManipulador = "orvan";
using casco_comum::kBitsDoCanal;
using casco_comum::kPrefixoDaJanela;
using casco_comum::script_do_canal;
using casco_comum::script_do_evento;

// The user script injected at document start into a window's top frame.
std::string script_da_ponte(uint32_t base_dos_canais);

struct Pedido {
  std::string nome;
  Json args;
};
// Reads what the page posted: {"nome": "...", "args": {...}} as JSON text.
Resultado<Pedido> ler_pedido(std::string_view texto);

// The reply the page's promise gets, as JSON text the bridge parses.
std::string envelope(const Resposta& resposta);

}  // namespace orvan::casco_gtk
