#include "google/pedido_do_navegador.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvan::google {

LeitorDaLinha::Estado LeitorDaLinha::acrescentar(std::string_view pedaco) {
  // A pair split between two pieces starts at the previous piece's last byte.
  size_t desde = bytes_.empty() ? 0 : bytes_.size() - 1;
  bytes_.append(pedaco);
  size_t fim = bytes_.find("\r\n", desde);
  if (fim != std::string::npos) {
    if (fim > kTetoDaLinha) return Estado::Longa;
    fim_ = fim;
    return Estado::Linha;
  }
  // A pair may still start at kTetoDaLinha only if that byte is a carriage return.
  if (bytes_.size() > kTetoDaLinha + 1 || (bytes_.size() == kTetoDaLinha + 1 && bytes_.back() != '\r'))
    return Estado::Longa;
  return Estado::Falta;
}

bool utf8_valido(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp, minimo;
    if ((c & 0xE0) == 0xC0) {
      n = 2, cp = c & 0x1F, minimo = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3, cp = c & 0x0F, minimo = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4, cp = c & 0x07, minimo = 0x10000;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < minimo || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

namespace {

struct LiberarUrl {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct LiberarTexto {
  void operator()(char* s) const { curl_free(s); }
};

// Form decoding: "+" is a space, then %XX escapes.
std::string decodificar(std::string_view parte) {
  std::string t(parte);
  for (char& c : t)
    if (c == '+') c = ' ';
  int tamanho = 0;
  std::unique_ptr<char, LiberarTexto> d(curl_easy_unescape(nullptr, t.data(), static_cast<int>(t.size()), &tamanho));
  if (!d) return {};
  return std::string(d.get(), static_cast<size_t>(tamanho));
}

}  // namespace

std::optional<Volta> ler_volta(std::string_view linha) {
  std::vector<std::string_view> palavras;
  for (size_t i = 0;;) {
    size_t espaco = linha.find(' ', i);
    palavras.push_back(linha.substr(i, espaco == std::string_view::npos ? std::string_view::npos : espaco - i));
    if (espaco == std::string_view::npos) break;
    i = espaco + 1;
  }
  if (palavras.size() < 2 || palavras[0] != "GET" || !palavras[1].starts_with("/")) return std::nullopt;
  // libcurl reads a C string: a NUL would cut the target short, and what
  // stands before it is not what the browser sent.
  if (palavras[1].find('\0') != std::string_view::npos) return std::nullopt;

  std::unique_ptr<CURLU, LiberarUrl> url(curl_url());
  if (!url) return std::nullopt;
  std::string endereco = "http://127.0.0.1" + std::string(palavras[1]);
  if (curl_url_set(url.get(), CURLUPART_URL, endereco.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* bruta = nullptr;
  if (curl_url_get(url.get(), CURLUPART_QUERY, &bruta, 0) != CURLUE_OK || !bruta) return std::nullopt;
  std::unique_ptr<char, LiberarTexto> consulta(bruta);

  Volta v;
  std::string_view resto(consulta.get());
  while (!resto.empty()) {
    size_t e = resto.find('&');
    std::string_view par = resto.substr(0, e);
    resto = e == std::string_view::npos ? std::string_view() : resto.substr(e + 1);
    if (par.empty()) continue;
    size_t igual = par.find('=');
    std::string chave = decodificar(par.substr(0, igual));
    std::string valor = igual == std::string_view::npos ? std::string() : decodificar(par.substr(igual + 1));
    if (chave == "code")
      v.code = std::move(valor);
    else if (chave == "state")
      v.state = std::move(valor);
    else if (chave == "error")
      v.erro = true;
  }
  return v;
}

}  // namespace orvan::google
