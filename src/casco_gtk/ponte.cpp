/*
 * Holds the page's half of the bridge and turns what the page posts into a Pedido. In the page,
 * invoke posts nome and args as JSON text; ler_pedido parses that text, and envelope makes the
 * reply that invoke unpacks into a resolved or rejected promise.
 */
#include "casco_gtk/ponte.hpp"

namespace orvan::casco_gtk {

namespace {

// WebKit's script message handler answers each call's promise with the
// reply text itself.
constexpr std::string_view kTransporte = R"JS(
  const manipulador = window.webkit.messageHandlers.orvan;
  const postar = manipulador.postMessage.bind(manipulador);
  const entregaDoTransporte = {};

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
)JS";

}  // namespace

std::string script_da_ponte(uint32_t base_dos_canais) {
  return casco_comum::script_da_ponte(kTransporte, base_dos_canais);
}

// The name is checked before the refusal, so a request without one is reported as nameless even if
// it was refused too.
Resultado<Pedido> ler_pedido(std::string_view texto) {
  auto lido = ler_objeto_do_pedido(texto);
  if (!lido) return erro(std::move(lido).erro());
  Json& v = lido->objeto;
  auto nome = v.find("nome");
  if (nome == v.end() || !nome->is_string()) return erro("pedido da pagina sem nome");
  // The reply goes to this call's own promise: a refusal needs no id.
  if (lido->recusa) return erro(std::move(*lido->recusa));
  Pedido p{nome->get<std::string>(), Json::object()};
  // Missing or null args leave the empty object in place: {"nome":"x","args":null} gives {}.
  if (auto args = v.find("args"); args != v.end() && !args->is_null()) p.args = std::move(*args);
  return p;
}

std::string envelope(const Resposta& resposta) {
  return casco_comum::json_para_a_pagina(casco_comum::envelope(resposta));
}

}  // namespace orvan::casco_gtk
