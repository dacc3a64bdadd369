#pragma once
// libcurl loaded on first use (Linux). Linked normally, libcurl and its TLS,
// LDAP, SSH and RTMP libraries are mapped and initialised before main, though
// nothing does HTTP until the page asks, well after the splash is drawn. The
// areas call the ordinary curl_* functions; linux/curl_tardio.cpp defines the
// ones they use, loads libcurl.so.4 with dlopen on the first call and forwards
// each call. When it cannot be loaded, each function fails the way libcurl
// reports failure (null handle, CURLE_FAILED_INIT, CURLUE_BAD_HANDLE).
// Windows links libcurl as usual.
#include <optional>
#include <string>

namespace orvan::plataforma {

#ifdef _WIN32
inline std::optional<std::string> falha_ao_carregar_a_curl() { return std::nullopt; }
#else
// Whether libcurl is loaded; loads it on the first call.
bool curl_carregada();
// Why libcurl could not be loaded; nothing when it is loaded.
std::optional<std::string> falha_ao_carregar_a_curl();
#endif

// A caller's text for a null curl handle, with the load failure when that is
// the cause: "curl_easy_init falhou: libcurl nao carregada: ...".
inline std::string com_a_falha_da_curl(std::string texto) {
  if (auto falha = falha_ao_carregar_a_curl()) texto += ": " + *falha;
  return texto;
}

// For tests: while alive, the curl_* functions use the library `nome` (loaded
// on its first use) instead of libcurl.so.4; a name that does not exist shows
// the failure path. Only while no curl handle is in use.
#ifndef _WIN32
class OutraBibliotecaCurl {
 public:
  explicit OutraBibliotecaCurl(std::string nome);
  ~OutraBibliotecaCurl();
  OutraBibliotecaCurl(const OutraBibliotecaCurl&) = delete;
  OutraBibliotecaCurl& operator=(const OutraBibliotecaCurl&) = delete;

 private:
  void* anterior_;
  void* propria_;
};
#endif

}  // namespace orvan::plataforma
