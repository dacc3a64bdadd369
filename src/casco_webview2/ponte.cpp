#include "casco_webview2/ponte.hpp"

namespace orvan::casco_webview2 {

namespace {

// The bridge keeps its own references (postMessage, the tables) in a closure
// taken before any page script runs, so the page cannot swap them.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (window.__ORVAN_PONTE__ || !window.chrome || !window.chrome.webview) return;
  const webview = window.chrome.webview;
  const postar = webview.postMessage.bind(webview);
  const BASE = @BASE@;
  let ultimoCanal = 0;
  let ultimaChamada = 0;
  const pendentes = new Map();
  const canais = new Map();
  const ouvintes = new Map();

  function invoke(nome, args) {
    const id = ++ultimaChamada;
    let texto;
    try {
      texto = JSON.stringify({ id, nome: String(nome), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject('argumentos nao serializaveis: ' + String(e));
    }
    return new Promise((resolver, rejeitar) => {
      pendentes.set(id, { resolver, rejeitar });
      try {
        postar(texto);
      } catch (e) {
        pendentes.delete(id);
        rejeitar('a ponte falhou: ' + String(e && e.message ? e.message : e));
      }
    });
  }

  function noResultado(id, r) {
    const p = pendentes.get(id);
    if (!p) return;
    pendentes.delete(id);
    if ('ok' in r) p.resolver(r.ok);
    else p.rejeitar('erro' in r ? r.erro : r.casco);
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
    value: Object.freeze({ resposta: noResultado, canal: noCanal, evento: noEvento }), writable: false,
    configurable: false, enumerable: false,
  });
})();
)JS";

std::string json(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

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
  auto id = v.find("id");
  if (id == v.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0) return erro("pedido da pagina sem id");
  auto nome = v.find("nome");
  if (nome == v.end() || !nome->is_string()) return erro("pedido da pagina sem nome");
  Pedido p{id->get<uint64_t>(), nome->get<std::string>(), Json::object()};
  if (auto args = v.find("args"); args != v.end() && !args->is_null()) p.args = std::move(*args);
  return p;
}

std::string script_da_resposta(uint64_t id, const Resposta& resposta) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.resposta(" + std::to_string(id) + "," +
         json(envelope(resposta)) + ");";
}

std::string script_do_canal(uint32_t canal, uint32_t indice, const Json& mensagem) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.canal(" + std::to_string(canal) + "," +
         std::to_string(indice) + "," + json(mensagem) + ");";
}

std::string script_do_evento(std::string_view evento, const Json& carga) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.evento(" + json(Json(std::string(evento))) + "," +
         json(carga) + ");";
}

}  // namespace orvan::casco_webview2
