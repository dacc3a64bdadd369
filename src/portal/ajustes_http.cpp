#include "portal/ajustes_http.hpp"

#include <mutex>

#include "nucleo/definicoes.hpp"

namespace orvan {

void iniciar_curl() {
  static std::once_flag uma_vez;
  std::call_once(uma_vez, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* nova_alca_http() {
  iniciar_curl();
  CURL* c = curl_easy_init();
  if (c && !ajustar_cliente_http(c)) {
    curl_easy_cleanup(c);
    return nullptr;
  }
  return c;
}

bool ajustar_cliente_http(CURL* c) {
  return curl_easy_setopt(c, CURLOPT_USERAGENT, kAgenteDoUsuario) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         // Plain http through a proxy goes in a CONNECT tunnel as https does:
         // only there does libcurl tell the proxy's own answer (a refusal, a
         // 502) from the server's, and fail the transfer on it. Sent in
         // absolute form, a proxy's 403 would read as the server's.
         curl_easy_setopt(c, CURLOPT_HTTPPROXYTUNNEL, 1L) == CURLE_OK &&
         // The proxy's "200 Connection established" is not the answer.
         curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
}

void apontar_pedido_http(CURL* c, const std::string& url, const std::optional<plataforma::ProxyDoSistema>& proxy) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (!proxy) return;
  // Unset for a scheme without one: libcurl then reads the environment.
  const std::string& para = proxy->para(url);
  curl_easy_setopt(c, CURLOPT_PROXY, para.empty() ? nullptr : para.c_str());
  if (!proxy->sem_proxy.empty()) curl_easy_setopt(c, CURLOPT_NOPROXY, proxy->sem_proxy.c_str());
}

}  // namespace orvan
