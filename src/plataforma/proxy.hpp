#pragma once
// The user's proxy, where the system keeps one of its own for every program
// (Windows: the Internet Settings, read through WinHTTP). libcurl reads the
// environment (https_proxy, no_proxy, ...) by itself on every system; that
// stays first.
#include <optional>
#include <string>

namespace orvan::plataforma {

// In libcurl's terms: a proxy per scheme (empty: none) and the no-proxy list.
struct ProxyDoSistema {
  std::string para_http;
  std::string para_https;
  std::string sem_proxy;  // comma-separated host names, domains and addresses

  const std::string& para(const std::string& url) const { return url.starts_with("https:") ? para_https : para_http; }
  bool operator==(const ProxyDoSistema&) const = default;
};

// The system's proxy for this user, or nothing: none is set, the
// environment names one, it cannot be read, or the system keeps none (Linux).
std::optional<ProxyDoSistema> proxy_do_sistema();

}  // namespace orvan::plataforma
