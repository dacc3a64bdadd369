/*
 * Turns the raw bytes of a reply into UTF-8 text. A byte-order mark settles the encoding first,
 * then the charset parameter of the content type if its name is known, and UTF-8 is the fallback.
 * One of three decoders then runs: UTF-8, single-byte or UTF-16. Malformed input is not reported
 * to the caller; it only shows as replacement characters in the text.
 */
#include "portal/texto_da_resposta.hpp"

#include <array>
#include <cstdint>

#include "base/texto_ascii.hpp"
#include "base/utf8.hpp"

namespace orvan {

namespace {

enum class Codificacao { Utf8, Latin1, Windows1252, Utf16Le, Utf16Be };

constexpr std::string_view kSubstituto = "\xEF\xBF\xBD";

// Changes ASCII letters only and ignores the locale; bytes from 0x80 up pass through untouched.
std::string minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

// The match is exact, so the name must already be in lower case, as charset_do_tipo gives it. The
// ASCII names are read as windows-1252, and plain "utf-16" as little-endian.
std::optional<Codificacao> pelo_nome(std::string_view nome) {
  static const std::array<std::pair<std::string_view, Codificacao>, 17> nomes{{
      {"utf-8", Codificacao::Utf8},
      {"utf8", Codificacao::Utf8},
      {"unicode-1-1-utf-8", Codificacao::Utf8},
      {"iso-8859-1", Codificacao::Latin1},
      {"iso8859-1", Codificacao::Latin1},
      {"iso_8859-1", Codificacao::Latin1},
      {"latin1", Codificacao::Latin1},
      {"l1", Codificacao::Latin1},
      {"windows-1252", Codificacao::Windows1252},
      {"cp1252", Codificacao::Windows1252},
      {"x-cp1252", Codificacao::Windows1252},
      {"us-ascii", Codificacao::Windows1252},
      {"ascii", Codificacao::Windows1252},
      {"utf-16", Codificacao::Utf16Le},
      {"utf-16le", Codificacao::Utf16Le},
      {"utf-16be", Codificacao::Utf16Be},
      {"unicodefffe", Codificacao::Utf16Be},
  }};
  for (const auto& [n, c] : nomes)
    if (n == nome) return c;
  return std::nullopt;
}

// Bytes 0x80-0x9F of windows-1252; the five unassigned ones stay C1 controls.
constexpr std::array<uint16_t, 32> k1252 = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 with every maximal invalid subsequence replaced by one U+FFFD.
std::string de_utf8(std::string_view b) {
  std::string s;
  s.reserve(b.size());
  size_t i = 0;
  while (i < b.size()) {
    uint8_t c = uint8_t(b[i]);
    if (c < 0x80) {
      s += char(c);
      ++i;
      continue;
    }
    size_t n = 0;
    // These limits apply to the second byte only. They shut out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above U+10FFFF (after F4); later bytes take the full 80 to
    // BF range.
    uint8_t baixo = 0x80, alto = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) baixo = 0xA0;
      if (c == 0xED) alto = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) baixo = 0x90;
      if (c == 0xF4) alto = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so they are
      // replaced one by one.
      s += kSubstituto;
      ++i;
      continue;
    }
    // Counts the bytes accepted so far, the lead included; it reaches n + 1 only when the sequence
    // is complete.
    size_t j = 1;
    for (; j <= n && i + j < b.size(); ++j) {
      uint8_t d = uint8_t(b[i + j]);
      if (d < (j == 1 ? baixo : 0x80) || d > (j == 1 ? alto : 0xBF)) break;
    }
    if (j == n + 1) {
      s.append(b.substr(i, n + 1));
    } else {
      s += kSubstituto;
    }
    // Skips only the bytes that fitted, so the one that broke the sequence is read again as a
    // possible start. For E2 82 41, j stops at 2: one U+FFFD is written and the 'A' survives.
    i += j;
  }
  return s;
}

std::string de_um_byte(std::string_view b, bool w1252) {
  std::string s;
  // A starting size, not a bound: windows-1252 byte 0x80 becomes U+20AC, which takes three bytes.
  s.reserve(b.size() * 2);
  for (char ch : b) {
    uint8_t c = uint8_t(ch);
    acrescentar_utf8(s, (w1252 && c >= 0x80 && c <= 0x9F) ? k1252[c - 0x80] : c);
  }
  return s;
}

std::string de_utf16(std::string_view b, bool be) {
  std::string s;
  s.reserve(b.size());
  auto unidade = [&](size_t i) -> uint32_t {
    uint8_t a = uint8_t(b[i]), c = uint8_t(b[i + 1]);
    return be ? (uint32_t(a) << 8 | c) : (uint32_t(c) << 8 | a);
  };
  size_t i = 0;
  while (i + 1 < b.size()) {
    uint32_t u = unidade(i);
    i += 2;
    // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < b.size()) {
        uint32_t v = unidade(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          i += 2;
          acrescentar_utf8(s, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          continue;
        }
      }
      // Only the high surrogate has been consumed here, so the unit after it is still decoded on
      // its own.
      s += kSubstituto;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      s += kSubstituto;
    } else {
      acrescentar_utf8(s, u);
    }
  }
  if (i < b.size()) s += kSubstituto;  // an odd last byte
  return s;
}

}  // namespace

std::optional<std::string> charset_do_tipo(std::string_view tipo) {
  size_t pv = tipo.find(';');
  // Text before the first ';' is the media type and is skipped. For the last parameter pv is npos,
  // so substr takes the rest and the loop ends after it. The first charset found wins: `text/html;
  // Charset="UTF-8"` gives "utf-8".
  while (pv != std::string_view::npos) {
    tipo.remove_prefix(pv + 1);
    pv = tipo.find(';');
    std::string_view parametro = aparar_espacos(tipo.substr(0, pv));
    size_t igual = parametro.find('=');
    if (igual == std::string_view::npos) continue;
    if (minusculas(aparar_espacos(parametro.substr(0, igual))) != "charset") continue;
    std::string_view valor = aparar_espacos(parametro.substr(igual + 1));
    if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
    return minusculas(aparar_espacos(valor));
  }
  return std::nullopt;
}

std::string decodificar_corpo(std::string_view bytes, const std::optional<std::string>& tipo_de_conteudo) {
  // The mark itself is cut off so that it does not end up in the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) return de_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return de_utf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return de_utf16(bytes.substr(2), true);
  Codificacao c = Codificacao::Utf8;
  // A missing type, a type without a charset and an unknown charset name all leave UTF-8 in place.
  if (tipo_de_conteudo)
    if (auto nome = charset_do_tipo(*tipo_de_conteudo))
      if (auto conhecida = pelo_nome(*nome)) c = *conhecida;
  switch (c) {
    case Codificacao::Utf8:
      return de_utf8(bytes);
    case Codificacao::Latin1:
      return de_um_byte(bytes, false);
    case Codificacao::Windows1252:
      return de_um_byte(bytes, true);
    case Codificacao::Utf16Le:
      return de_utf16(bytes, false);
    case Codificacao::Utf16Be:
      return de_utf16(bytes, true);
  }
  return de_utf8(bytes);
}

}  // namespace orvan
