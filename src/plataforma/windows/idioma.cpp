#include "plataforma/idioma.hpp"

#include <windows.h>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

std::string idioma_da_interface() {
  // The primary language of the user's UI language, as its ISO 639-1 name.
  const LANGID lingua = ::GetUserDefaultUILanguage();
  const LCID local = MAKELCID(MAKELANGID(PRIMARYLANGID(lingua), SUBLANG_NEUTRAL), SORT_DEFAULT);
  wchar_t nome[16];
  const int n = ::GetLocaleInfoW(local, LOCALE_SISO639LANGNAME, nome, static_cast<int>(std::size(nome)));
  if (n <= 1) return "";
  std::string s = para_utf8(std::wstring_view(nome, static_cast<size_t>(n - 1)));
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace orvan::plataforma
