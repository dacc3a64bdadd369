#include "plataforma/windows/linha_de_comando.hpp"

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {
// Backslashes are literal except before a quote: there each one is doubled,
// and the quote itself is escaped.
void acrescentar_argumento(std::wstring& linha, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    linha += arg;
    return;
  }
  linha += L'"';
  size_t barras = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++barras;
      continue;
    }
    if (c == L'"')
      linha.append(barras * 2 + 1, L'\\');
    else
      linha.append(barras, L'\\');
    barras = 0;
    linha += c;
  }
  linha.append(barras * 2, L'\\');  // before the closing quote
  linha += L'"';
}
}  // namespace

std::wstring linha_de_comando(const std::vector<std::string>& argv) {
  std::wstring linha;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) linha += L' ';
    acrescentar_argumento(linha, para_utf16(argv[i]));
  }
  return linha;
}

}  // namespace orvan::plataforma
