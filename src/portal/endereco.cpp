/*
 * Parses and joins URLs through libcurl handles and decides whether an address is acceptable:
 * https to any host, http only to this machine. Url owns one handle and reads its parts from it on
 * demand. conferir_endereco parses the text, looks at the scheme and, for http, asks host_local
 * about the host. When parsing fails, the text is examined once more to choose between the two
 * error messages.
 */
#include "portal/endereco.hpp"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/texto_ascii.hpp"
#include "plataforma/curl_tardio.hpp"

namespace orvan {

namespace {

// libcurl allocates the string it hands out, so it is copied and released with curl_free. A part
// the URL lacks gives "".
std::string parte(CURLU* h, CURLUPart p) {
  char* s = nullptr;
  if (curl_url_get(h, p, &s, 0) != CURLUE_OK || !s) return {};
  std::string r(s);
  curl_free(s);
  return r;
}

// Dotted decimal IPv4 (libcurl normalises every numeric form to it).
std::optional<std::array<uint32_t, 4>> ipv4(std::string_view h) {
  std::array<uint32_t, 4> o{};
  for (size_t i = 0; i < 4; ++i) {
    // The first three numbers end at a dot and the last takes all the rest. "127.1" fails for want
    // of a dot, and "1.2.3.4.5" fails because the last number would be "4.5".
    size_t fim = i < 3 ? h.find('.') : h.size();
    if (fim == std::string_view::npos || fim == 0) return std::nullopt;
    auto [p, ec] = std::from_chars(h.data(), h.data() + fim, o[i]);
    if (ec != std::errc() || p != h.data() + fim || o[i] > 255) return std::nullopt;
    h.remove_prefix(i < 3 ? fim + 1 : fim);
  }
  return h.empty() ? std::optional(o) : std::nullopt;
}

// "[...]" holding the IPv6 loopback address in any spelling.
bool ipv6_local(std::string_view h) {
  if (h.size() < 2 || h.front() != '[' || h.back() != ']') return false;
  h = h.substr(1, h.size() - 2);
  if (h.find_first_not_of("0123456789abcdefABCDEF:") != std::string_view::npos) return false;
  // Appends the colon-separated groups of s to saida, each one to four hex digits. Empty text is
  // valid and adds nothing, which covers a "::" at either end of the address.
  auto grupos = [](std::string_view s, std::vector<uint32_t>& saida) {
    if (s.empty()) return true;
    for (;;) {
      size_t fim = s.find(':');
      std::string_view g = s.substr(0, fim);
      uint32_t v = 0;
      auto [p, ec] = std::from_chars(g.data(), g.data() + g.size(), v, 16);
      if (g.empty() || g.size() > 4 || ec != std::errc() || p != g.data() + g.size()) return false;
      saida.push_back(v);
      if (fim == std::string_view::npos) return true;
      s.remove_prefix(fim + 1);
    }
  };
  std::vector<uint32_t> antes, depois;
  size_t duplo = h.find("::");
  if (duplo == std::string_view::npos) {
    if (!grupos(h, antes) || antes.size() != 8) return false;
  } else {
    if (!grupos(h.substr(0, duplo), antes) || !grupos(h.substr(duplo + 2), depois)) return false;
    // "::" must stand for at least one group of zeros, so at most seven may be written out.
    if (antes.size() + depois.size() > 7) return false;
    // Fills the gap with zeros up to eight groups. For "::1", antes is empty and depois holds 1,
    // so antes becomes seven zeros followed by 1.
    antes.resize(8 - depois.size(), 0);
    antes.insert(antes.end(), depois.begin(), depois.end());
  }
  for (size_t i = 0; i < 7; ++i)
    if (antes[i] != 0) return false;
  return antes[7] == 1;
}

// A scheme and ":" not followed by "//" (RFC 3986), e.g. "mailto:x" or
// "localhost:8080": a URL without an authority.
bool esquema_sem_autoridade(std::string_view t) {
  size_t dois_pontos = t.find(':');
  if (dois_pontos == 0 || dois_pontos == std::string_view::npos) return false;
  if (t.substr(dois_pontos + 1).starts_with("//")) return false;
  // Schemes that always have a host: without one they are no URL at all.
  std::string esquema(t.substr(0, dois_pontos));
  for (char& c : esquema)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // "http:" without "//" is thus reported as no URL at all, whereas "mailto:x" goes on to the
  // https message.
  for (const char* especial : {"http", "https", "ws", "wss", "ftp", "file"})
    if (esquema == especial) return false;
  auto letra = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letra(t[0])) return false;
  for (size_t i = 1; i < dois_pontos; ++i) {
    char c = t[i];
    if (!letra(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

void Url::Liberar::operator()(void* h) const { curl_url_cleanup(static_cast<CURLU*>(h)); }

// Duplicates the handle so that the copies share nothing. curl_url_dup returns null when memory
// runs out, which leaves alca_ empty; juntar tests for that.
Url::Url(const Url& outra) : alca_(curl_url_dup(static_cast<CURLU*>(outra.alca_.get()))) {}

Url& Url::operator=(const Url& outra) {
  if (this != &outra) alca_.reset(curl_url_dup(static_cast<CURLU*>(outra.alca_.get())));
  return *this;
}

Url::~Url() = default;

std::string Url::texto() const { return parte(static_cast<CURLU*>(alca_.get()), CURLUPART_URL); }
std::string Url::esquema() const { return parte(static_cast<CURLU*>(alca_.get()), CURLUPART_SCHEME); }
std::string Url::host() const { return parte(static_cast<CURLU*>(alca_.get()), CURLUPART_HOST); }

Resultado<Url> Url::ler(std::string_view texto) {
  CURLU* h = curl_url();
  if (!h) return erro(plataforma::com_a_falha_da_curl("sem memoria para a URL"));
  // From here url owns the handle, so the error return below frees it too.
  Url url(h);
  std::string t(texto);
  // The flag accepts schemes libcurl cannot transfer. Such a URL parses, and conferir_endereco
  // then refuses it for its scheme instead of calling it malformed.
  CURLUcode rc = curl_url_set(h, CURLUPART_URL, t.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return erro(curl_url_strerror(rc));
  return url;
}

Resultado<Url> Url::juntar(std::string_view referencia) const {
  Url copia(*this);
  if (!copia.alca_) return erro("sem memoria para a URL");
  std::string r(referencia);
  CURLUcode rc = curl_url_set(static_cast<CURLU*>(copia.alca_.get()), CURLUPART_URL, r.c_str(), 0);
  if (rc != CURLUE_OK) return erro(curl_url_strerror(rc));
  return copia;
}

bool host_local(std::string_view host) {
  if (igual_sem_caixa_ascii(host, "localhost")) return true;
  if (auto v4 = ipv4(host)) return (*v4)[0] == 127;
  return ipv6_local(host);
}

Resultado<Url> conferir_endereco(std::string_view texto) {
  while (!texto.empty() && texto.back() == '/') texto.remove_suffix(1);
  auto url = Url::ler(texto);
  if (!url) {
    // An absolute URL of a scheme without an authority ("mailto:x",
    // "localhost:8080") is still a URL, just not an acceptable one.
    if (esquema_sem_autoridade(texto)) return erro(kExigeHttps);
    return erro(kNaoEUmaUrl);
  }
  std::string esquema = url->esquema();
  if (esquema == "https") return url;
  if (esquema == "http") {
    std::string host = url->host();
    if (!host.empty() && host_local(host)) return url;
  }
  return erro(kExigeHttps);
}

}  // namespace orvan
