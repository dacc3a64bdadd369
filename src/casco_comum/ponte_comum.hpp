#pragma once
// What both shells' bridges share: the page-side script around a transport,
// the reply envelope and the delivery scripts. The transports differ (WebKit's
// script message handler answers a call's promise itself; WebView2's
// postMessage does not, so its replies come back by id), the rest does not.
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/comandos.hpp"

namespace orvan::casco_comum {

inline constexpr std::string_view kPrefixoDaJanela = "__janela__:";
// Channel numbers of window k are (k << kBitsDoCanal) + 1, + 2, ...
inline constexpr unsigned kBitsDoCanal = 24;

// The page-side script: `transporte` is JavaScript run first inside the
// bridge's closure; it may `return` (no bridge in this document) and must
// define `invoke(nome, args)` and `entregaDoTransporte`, an object whose
// members join __ORVAN_ENTREGA__ beside `canal` and `evento`.
std::string script_da_ponte(std::string_view transporte, uint32_t base_dos_canais);

// {"ok": v}, {"erro": v} or {"casco": text}: what a call's promise settles with.
Json envelope(const Resposta& resposta);
// Compact JSON; invalid UTF-8 replaced rather than thrown.
std::string json_para_a_pagina(const Json& valor);

// Scripts that deliver a channel message and an event. JSON is a JavaScript
// expression, so the values go in as literals: no page text is ever
// evaluated as code. The event's script evaluates to true when the page's
// bridge took it.
std::string script_do_canal(uint32_t canal, uint32_t indice, const Json& mensagem);
std::string script_do_evento(std::string_view evento, const Json& carga);

}  // namespace orvan::casco_comum
