/*
 * Builds the JavaScript text that the shell runs in a page: the bridge itself, and the later calls
 * that deliver channel messages and events to it. The bridge is one closure made of kAntes, the
 * shell's transport and kDepois, so the transport's definitions are in scope when kDepois
 * publishes them. Values cross into script through json_para_a_pagina.
 */
#include "casco_comum/ponte_comum.hpp"

namespace orvan::casco_comum {

namespace {

// The bridge keeps its own references (the transport, the tables) in a
// closure taken before any page script runs, so the page cannot swap them.
constexpr std::string_view kAntes = R"JS((() => {
  'use strict';
  if (window.__ORVAN_PONTE__) return;
)JS";

// noEvento walks a copy of the listeners, so one may unsubscribe during delivery, and an exception
// from one is logged without stopping the rest or changing the true result.
constexpr std::string_view kDepois = R"JS(
  const BASE = @BASE@;
  let ultimoCanal = 0;
  const canais = new Map();
  const ouvintes = new Map();

  function canal(aoChegar) {
    if (typeof aoChegar !== 'function') throw new TypeError('canal espera uma funcao');
    const n = BASE + (++ultimoCanal);
    canais.set(n, aoChegar);
    return n;
  }

  function escutar(evento, aoChegar) {
    if (typeof aoChegar !== 'function') return Promise.reject('escutar espera uma funcao');
    const nome = String(evento);
    if (!ouvintes.has(nome)) ouvintes.set(nome, new Set());
    const registro = { aoChegar };
    ouvintes.get(nome).add(registro);
    return Promise.resolve(() => { ouvintes.get(nome).delete(registro); });
  }

  function noCanal(n, indice, mensagem) {
    const f = canais.get(n);
    if (f) f(indice, mensagem);
  }

  // True tells the shell this page took the event.
  function noEvento(nome, carga) {
    for (const r of Array.from(ouvintes.get(nome) || [])) {
      try { r.aoChegar(carga); } catch (e) { console.error(e); }
    }
    return true;
  }

  Object.defineProperty(window, '__ORVAN_PONTE__', {
    value: Object.freeze({ invoke, canal, escutar }), writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__ORVAN_ENTREGA__', {
    value: Object.freeze(Object.assign({}, entregaDoTransporte, { canal: noCanal, evento: noEvento })),
    writable: false, configurable: false, enumerable: false,
  });
})();
)JS";

}  // namespace

std::string script_da_ponte(std::string_view transporte, uint32_t base_dos_canais) {
  std::string depois(kDepois);
  const std::string marca = "@BASE@";
  // Filled in before the parts are joined, so the transport's text is not searched. The marker
  // must stay in kDepois, or replace throws. For window 2 the base is 2 << 24 = 33554432, and its
  // first channel gets 33554433.
  depois.replace(depois.find(marca), marca.size(), std::to_string(base_dos_canais));
  std::string s(kAntes);
  s += transporte;
  s += depois;
  return s;
}

std::string json_para_a_pagina(const Json& valor) { return valor.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The page tells the outcomes apart by the single key present, so each reply has exactly one.
Json envelope(const Resposta& resposta) {
  switch (resposta.tipo) {
    case Resposta::Tipo::Ok:
      return Json{{"ok", resposta.valor}};
    case Resposta::Tipo::Erro:
      return Json{{"erro", resposta.valor}};
    case Resposta::Tipo::ErroDoCasco:
      break;
  }
  return Json{{"casco", resposta.valor}};
}

// The && guard makes the script evaluate to undefined, rather than throw, in a document without
// the bridge.
std::string script_do_canal(uint32_t canal, uint32_t indice, const Json& mensagem) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.canal(" + std::to_string(canal) + "," +
         std::to_string(indice) + "," + json_para_a_pagina(mensagem) + ");";
}

// The event name is serialised as JSON too, so quotes in it cannot end the literal early.
std::string script_do_evento(std::string_view evento, const Json& carga) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.evento(" + json_para_a_pagina(Json(std::string(evento))) +
         "," + json_para_a_pagina(carga) + ");";
}

}  // namespace orvan::casco_comum
