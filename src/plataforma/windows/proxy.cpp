#include "plataforma/proxy.hpp"

#include <windows.h>
// windows.h first
#include <winhttp.h>

#include <cstdlib>

#include "plataforma/windows/conversao_de_proxy.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {

// The strings WinHTTP allocates for the caller, freed with GlobalFree.
struct ConfiguracaoDoIE {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG c{};
  ConfiguracaoDoIE() = default;
  ConfiguracaoDoIE(const ConfiguracaoDoIE&) = delete;
  ConfiguracaoDoIE& operator=(const ConfiguracaoDoIE&) = delete;
  ~ConfiguracaoDoIE() {
    for (LPWSTR s : {c.lpszAutoConfigUrl, c.lpszProxy, c.lpszProxyBypass})
      if (s) ::GlobalFree(s);
  }
};

std::string utf8(LPCWSTR s) { return s ? para_utf8(std::wstring_view(s)) : std::string(); }

bool no_ambiente(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v;
}

}  // namespace

std::optional<ProxyDoSistema> proxy_do_sistema() {
  // A proxy the environment names is libcurl's to use, as on Linux.
  for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (no_ambiente(nome)) return std::nullopt;
  ConfiguracaoDoIE ie;
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&ie.c)) return std::nullopt;
  // Automatic configuration (a PAC script or detection) is not followed.
  if (!ie.c.lpszProxy || !*ie.c.lpszProxy) return std::nullopt;
  auto p = converter_proxy(utf8(ie.c.lpszProxy), utf8(ie.c.lpszProxyBypass));
  if (p.para_http.empty() && p.para_https.empty()) return std::nullopt;
  return p;
}

}  // namespace orvan::plataforma
