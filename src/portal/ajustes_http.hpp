#pragma once
// What every HTTP client of the launcher sets alike, the portal's and the
// updater's: the user agent, the protocols, the proxy and how a proxy's own
// answers are kept apart from the server's.
#include <curl/curl.h>

#include <optional>
#include <string>

#include "plataforma/proxy.hpp"

namespace orvan {

// libcurl's global start, once for the process, before any handle or URL.
void iniciar_curl();

// A new handle for an HTTP client: libcurl started, the options below set.
// Null when libcurl gives no handle or refuses an option. Every client of the
// launcher and of its tools gets its handles here.
CURL* nova_alca_http();

// The options that hold for every request of the handle (until a
// curl_easy_reset); false when libcurl refuses one.
bool ajustar_cliente_http(CURL* curl);

// The request's address and the system's proxy for it.
void apontar_pedido_http(CURL* curl, const std::string& url, const std::optional<plataforma::ProxyDoSistema>& proxy);

}  // namespace orvan
