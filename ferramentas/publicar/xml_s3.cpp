/*
 * Cuts the text of named elements out of an XML answer by plain string search, with no tree built,
 * and escapes text for the other direction. blocos_xml finds the raw slices, textos_xml decodes
 * each one, and texto_xml keeps the first. The slices point into the caller's buffer, which must
 * outlive them; decoded texts are copies.
 */
#include "xml_s3.hpp"

#include <cstdint>

#include "base/utf8.hpp"

namespace orvan::publicar {
namespace {

// The code point of "#123" or "#x1F"; 0 when it is not one XML allows.
uint32_t referencia_numerica(std::string_view r) {
  if (r.size() < 2 || r[0] != '#') return 0;
  const bool hexa = r[1] == 'x';
  std::string_view digitos = r.substr(hexa ? 2 : 1);
  // Eight digits at most keep c inside 32 bits (FFFFFFFF just fits), so the range check below sees
  // the real value and not a wrapped one.
  if (digitos.empty() || digitos.size() > 8) return 0;
  uint32_t c = 0;
  for (char d : digitos) {
    uint32_t v;
    if (d >= '0' && d <= '9')
      v = d - '0';
    else if (hexa && d >= 'a' && d <= 'f')
      v = d - 'a' + 10;
    else if (hexa && d >= 'A' && d <= 'F')
      v = d - 'A' + 10;
    else
      return 0;
    c = c * (hexa ? 16 : 10) + v;
  }
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return c;
}

std::string decodificar(std::string_view t) {
  std::string s;
  s.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '&') {
      s += t[i];
      continue;
    }
    const size_t fim = t.find(';', i);
    // The longest form accepted, such as &#x0010FFFF;, has its semicolon 11 places on; a stray &
    // is not paired with one far away.
    if (fim == std::string_view::npos || fim - i > 12) {
      s += t[i];
      continue;
    }
    const std::string_view nome = t.substr(i + 1, fim - i - 1);
    char simples = 0;
    if (nome == "amp") simples = '&';
    if (nome == "lt") simples = '<';
    if (nome == "gt") simples = '>';
    if (nome == "quot") simples = '"';
    if (nome == "apos") simples = '\'';
    if (simples) {
      s += simples;
    } else if (uint32_t c = referencia_numerica(nome)) {
      acrescentar_utf8(s, static_cast<char32_t>(c));
    } else {
      // Only the & is copied and the scan goes on right behind it, so "&x&lt;" still gives "&x<".
      s += t[i];
      continue;
    }
    // Decoded output is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    i = fim;
  }
  return s;
}

}  // namespace

std::vector<std::string_view> blocos_xml(std::string_view xml, std::string_view nome) {
  std::vector<std::string_view> blocos;
  // Appended rather than "<" + std::string(nome): GCC 12 at -O3 warns
  // -Wrestrict on that operator+ (GCC bug 105329); can go with GCC 13.
  std::string abre = "<";
  // The closing bracket makes the match exact: "Key" does not find <KeyCount>.
  abre.append(nome).append(">");
  std::string fecha = "</";
  fecha.append(nome).append(">");
  size_t pos = 0;
  while ((pos = xml.find(abre, pos)) != std::string_view::npos) {
    const size_t inicio = pos + abre.size();
    const size_t fim = xml.find(fecha, inicio);
    if (fim == std::string_view::npos) break;
    blocos.push_back(xml.substr(inicio, fim - inicio));
    pos = fim + fecha.size();
  }
  return blocos;
}

std::vector<std::string> textos_xml(std::string_view xml, std::string_view nome) {
  std::vector<std::string> textos;
  for (std::string_view b : blocos_xml(xml, nome)) textos.push_back(decodificar(b));
  return textos;
}

std::string texto_xml(std::string_view xml, std::string_view nome) {
  auto t = textos_xml(xml, nome);
  // A missing element and an empty one give the same answer.
  return t.empty() ? std::string() : t.front();
}

std::string escapar_xml(std::string_view texto) {
  std::string s;
  for (char c : texto) {
    switch (c) {
      case '&':
        s += "&amp;";
        break;
      case '<':
        s += "&lt;";
        break;
      case '>':
        s += "&gt;";
        break;
      case '"':
        s += "&quot;";
        break;
      case '\'':
        s += "&apos;";
        break;
      default:
        s += c;
    }
  }
  return s;
}

}  // namespace orvan::publicar
