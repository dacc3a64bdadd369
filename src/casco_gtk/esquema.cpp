#include "casco_gtk/esquema.hpp"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

namespace {

struct Servidor {
  std::span<const Recurso> recursos;
  std::string politica;
};

void servir(WebKitURISchemeRequest* pedido, gpointer dados) {
  const auto& servidor = *static_cast<const Servidor*>(dados);
  const char* caminho = webkit_uri_scheme_request_get_path(pedido);
  const RespostaDeRecurso r = responder_recurso(servidor.recursos, servidor.politica, caminho ? caminho : "/");
  // The body is copied into GBytes owned by the stream.
  Guarda<GBytes, g_bytes_unref> corpo(g_bytes_new(r.corpo.data(), r.corpo.size()));
  Ref<GInputStream> fluxo(g_memory_input_stream_new_from_bytes(corpo.get()));
  Ref<WebKitURISchemeResponse> resposta(
      webkit_uri_scheme_response_new(fluxo.get(), static_cast<gint64>(r.corpo.size())));
  webkit_uri_scheme_response_set_status(resposta.get(), static_cast<guint>(r.status), r.razao.c_str());
  // With nosniff WebKit reads the type from these headers, so Content-Type
  // goes here as well as in set_content_type.
  Guarda<SoupMessageHeaders, soup_message_headers_unref> cabecalhos(
      soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [nome, valor] : r.cabecalhos)
    soup_message_headers_replace(cabecalhos.get(), nome.c_str(), valor.c_str());
  webkit_uri_scheme_response_set_http_headers(resposta.get(), cabecalhos.release());  // takes ownership
  webkit_uri_scheme_response_set_content_type(resposta.get(), r.cabecalhos.front().second.c_str());
  webkit_uri_scheme_request_finish_with_response(pedido, resposta.get());
}

}  // namespace

bool da_origem(const char* uri) {
  const std::string origem = std::string(kOrigem) + "/";
  return uri && std::string_view(uri).substr(0, origem.size()) == origem;
}

void registrar_esquema(WebKitWebContext* contexto, std::span<const Recurso> recursos, std::string politica) {
  webkit_web_context_register_uri_scheme(contexto, kEsquema, &servir, new Servidor{recursos, std::move(politica)},
                                         [](gpointer dados) { delete static_cast<Servidor*>(dados); });
  WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto);
  // Secure: module scripts, fonts and images load as from https. CORS-enabled:
  // the pages' module scripts are fetched in CORS mode from their own origin.
  // Not "local": local schemes get an opaque origin and the module scripts stop loading.
  webkit_security_manager_register_uri_scheme_as_secure(seguranca, kEsquema);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, kEsquema);
}

}  // namespace orvan::casco_gtk
