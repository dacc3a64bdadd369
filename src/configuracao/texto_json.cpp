/*
 * Produces the JSON text of names and values: string_json wraps what escapar_json escapes, and
 * valor_pela_regra chooses between bare text and such a string.
 */
#include "configuracao/texto_json.hpp"

namespace orvan::configuracao {

std::string escapar_json(std::string_view texto) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string saida;
  saida.reserve(texto.size());
  for (char c : texto) {
    switch (c) {
      case '\t':
        saida += "\\t";
        break;
      case '\n':
        saida += "\\n";
        break;
      case '\r':
        saida += "\\r";
        break;
      case '"':
        saida += "\\\"";
        break;
      case '\\':
        saida += "\\\\";
        break;
      default:
        // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
        // pass as control characters and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          saida += "\\u00";
          saida += kHex[(c >> 4) & 0xF];
          saida += kHex[c & 0xF];
        } else {
          saida += c;
        }
    }
  }
  return saida;
}

std::string string_json(std::string_view texto) {
  std::string saida = "\"";
  saida += escapar_json(texto);
  saida += '"';
  return saida;
}

std::string valor_pela_regra(std::string_view texto) {
  std::string_view resto = texto;
  if (!resto.empty() && resto.front() == '-') resto.remove_prefix(1);
  size_t digitos = 0, pontos = 0;
  bool so_numero = !resto.empty();
  for (char c : resto) {
    if (c >= '0' && c <= '9')
      ++digitos;
    else if (c == '.')
      ++pontos;
    else
      so_numero = false;
  }
  // A lone "-" leaves nothing after the sign, "." has no digit and "1.2.3" has two full stops, so
  // all three come out quoted.
  if (so_numero && digitos > 0 && pontos <= 1) return std::string(texto);
  return string_json(texto);
}

}  // namespace orvan::configuracao
