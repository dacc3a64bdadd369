/*
 * Maps the account and the login and session replies to their JSON member names, writes the
 * account back out for the page, and shortens or trims e-mail text. Reading and writing name the
 * account's members separately, so a renamed or added member has to change in both places. The
 * trimming walks UTF-8 one code point at a time and turns malformed bytes into U+FFFD, which is
 * not a space and so is kept.
 */
#include "portal/conta.hpp"

#include <cstdint>

namespace orvan {

void declarar_membros(leitura::Membros& m, Conta& c) {
  m.obrigatorio("email", c.email);
  m.opcional("short", c.short_);
  m.opcional("pending", c.pending);
  m.opcional("passwordInvalidated", c.passwordInvalidated);
  m.opcional("naoGuardada", c.naoGuardada);
}

void declarar_membros(leitura::Membros& m, RespostaLogin& r) { m.opcional("pending", r.pending); }

void declarar_membros(leitura::Membros& m, RespostaSessao& r) { m.opcional("user", r.user); }

Json para_json(const Conta& c) {
  Json j = Json::object();
  j["email"] = c.email;
  j["short"] = c.short_;
  j["pending"] = c.pending;
  j["passwordInvalidated"] = c.passwordInvalidated;
  j["naoGuardada"] = c.naoGuardada;
  return j;
}

// Cuts at the first at sign, so "a@b@c" gives "a@…" and "@x" gives "@…".
std::string forma_curta(std::string_view email) {
  size_t arroba = email.find('@');
  if (arroba == std::string_view::npos) return {};
  return std::string(email.substr(0, arroba)) + "@\u2026";
}

namespace {

bool espaco_unicode(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The code point starting at `i` and its length (1 for a stray byte).
std::pair<uint32_t, size_t> ponto_em(std::string_view s, size_t i) {
  uint8_t c = uint8_t(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  // A sequence cut off by the end of the text counts as one stray byte, which keeps the loop below
  // inside the view.
  if (i + n > s.size()) return {0xFFFD, 1};
  if (n == 1) return {c < 0x80 ? c : 0xFFFD, 1};
  // Keeps the payload bits of the lead byte. For E2 80 89, n is 3 and the mask 0x0F, so cp goes
  // 0x2, 0x80, 0x2009, a thin space.
  uint32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    uint8_t d = uint8_t(s[i + k]);
    if ((d & 0xC0) != 0x80) return {0xFFFD, 1};
    cp = (cp << 6) | (d & 0x3F);
  }
  return {cp, n};
}

}  // namespace

std::string aparar_unicode(std::string_view texto) {
  size_t inicio = 0;
  while (inicio < texto.size()) {
    auto [cp, n] = ponto_em(texto, inicio);
    if (!espaco_unicode(cp)) break;
    inicio += n;
  }
  // From the start, remembering where the last non-space code point ended.
  size_t fim = inicio;
  // Spaces inside the text move i but not fim, so " a b " gives "a b". Text made only of spaces
  // leaves fim equal to inicio and yields "".
  for (size_t i = inicio; i < texto.size();) {
    auto [cp, n] = ponto_em(texto, i);
    i += n;
    if (!espaco_unicode(cp)) fim = i;
  }
  return std::string(texto.substr(inicio, fim - inicio));
}

}  // namespace orvan
