/*
 * Builds the script that gives the page its bridge, reads the calls the page posts and writes the
 * scripts that answer them. In kTransporte, invoke stores a promise under a fresh id and posts the
 * call as JSON text; ler_pedido turns that text into a Pedido, and script_da_resposta names the
 * same id so that noResultado settles the promise and forgets it.
 */
#include "casco_webview2/ponte.hpp"

namespace orvan::casco_webview2 {

namespace {

// postMessage does not answer, so each call carries an id and its reply
// comes back through ExecuteScript as __ORVAN_ENTREGA__.resposta(id, envelope).
constexpr std::string_view kTransporte = R"JS(
  if (!window.chrome || !window.chrome.webview) return;
  const webview = window.chrome.webview;
  const postar = webview.postMessage.bind(webview);
  let ultimaChamada = 0;
  const pendentes = new Map();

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

  const entregaDoTransporte = { resposta: noResultado };
)JS";

}  // namespace

std::string script_da_ponte(uint32_t base_dos_canais) {
  return casco_comum::script_da_ponte(kTransporte, base_dos_canais);
}

Resultado<Pedido> ler_pedido(std::string_view texto) {
  auto lido = ler_objeto_do_pedido(texto);
  if (!lido) return erro(std::move(lido).erro());
  Json& v = lido->objeto;
  auto id = v.find("id");
  // The page counts its ids from 1, so zero, a negative number or a fraction cannot name a waiting
  // promise.
  if (id == v.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0) return erro("pedido da pagina sem id");
  auto nome = v.find("nome");
  if (nome == v.end() || !nome->is_string()) return erro("pedido da pagina sem nome");
  Pedido p{id->get<uint64_t>(), nome->get<std::string>(), Json::object(), std::move(lido->recusa)};
  // Missing or null args leave the empty object, so {"id":7,"nome":"x"} yields id 7 with args {}.
  if (auto args = v.find("args"); args != v.end() && !args->is_null()) p.args = std::move(*args);
  return p;
}

// The leading && makes the script do nothing in a document that has no bridge object, instead of
// throwing there.
std::string script_da_resposta(uint64_t id, const Resposta& resposta) {
  return "window.__ORVAN_ENTREGA__&&window.__ORVAN_ENTREGA__.resposta(" + std::to_string(id) + "," +
         casco_comum::json_para_a_pagina(casco_comum::envelope(resposta)) + ");";
}

}  // namespace orvan::casco_webview2
