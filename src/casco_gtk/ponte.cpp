#include "casco_gtk/ponte.hpp"

namespace orvan::casco_gtk {

namespace {

// The bridge keeps its own references (postMessage, the listener tables) in
// a closure taken before any page script runs, so the page cannot swap them.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__ORVAN_PONTE__) return;
  const manipulador = window.webkit.messageHandlers.orvan;
  const postar = manipulador.postMessage.bind(manipulador);
  const BASE = @BASE@;
  let ultimoCanal = 0;
  const canais = new Map();
  const ouvintes = new Map();

  function invoke(nome, args) {
    let texto;
    try {
      texto = JSON.stringify({ nome: String(nome), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('argumentos nao serializaveis: ' + String(e));
    }
    return postar(texto).then(
      (resposta) => {
        const r = JSON.parse(resposta);
        if ('ok' in r) return r.ok;
        throw ('erro' in r ? r.erro : r.casco);
      },
      (e) => { throw 'a ponte falhou: ' + String(e && e.message ? e.message : e); });
  }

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

  function noEvento(nome, carga) {
    for (const r of Array.from(ouvintes.get(nome) || [])) {
      try { r.aoChegar(carga); } catch (e) { console.error(e); }
    }
  }

  Object.defineProperty(window, '__ORVAN_PONTE__', {
    value: Object.freeze({ invoke, canal, escutar }), writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, '__ORVAN_ENTREGA__', {
    value: Object.freeze({ canal: noCanal, evento: noEvento }), writable: false, configurable: false,
    enumerable: false,
  });
})();
)JS";

std::string json(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string script_da_ponte(uint32_t base_dos_canais) {
  std::string s(kScript);
  const std::string marca = "@BASE@";
  s.replace(s.find(marca), marca.size(), std::to_string(base_dos_canais));
  return s;
}

Resultado<Pedido> ler_pedido(std::string_view texto) {
  Json v = Json::parse(texto, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return erro("pedido da pagina nao e um objeto JSON");
  auto nome = v.find("nome");
  if (nome == v.end() || !nome->is_string()) return erro("pedido da pagina sem nome");
  Pedido p{nome->get<std::string>(), Json::object()};
  if (auto args = v.find("args"); args != v.end() && !args->is_null()) p.args = std::move(*args);
  return p;
}

std::string envelope(const Resposta& resposta) {
  switch (resposta.tipo) {
    case Resposta::Tipo::Ok:
      return json(Json{{"ok", resposta.valor}});
    case Resposta::Tipo::Erro:
      return json(Json{{"erro", resposta.valor}});
    case Resposta::Tipo::ErroDoCasco:
      break;
  }
  return json(Json{{"casco", resposta.valor}});
}

// JSON is a JavaScript expression, so the values go in as literals; no page
// text is ever evaluated as code.
std::string script_do_canal(uint32_t canal, uint32_t indice, const Json& mensagem) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.canal(" + std::to_string(canal) + "," +
         std::to_string(indice) + "," + json(mensagem) + ");";
}

std::string script_do_evento(std::string_view evento, const Json& carga) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.evento(" + json(Json(std::string(evento))) + "," +
         json(carga) + ");";
}

}  // namespace orvan::casco_gtk
