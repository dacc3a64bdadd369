#include "plataforma/idioma.hpp"

#include <windows.h>

#include "plataforma/windows/nome_do_idioma.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

std::string nome_do_idioma(unsigned short identificador) {
  // A neutral primary language would make the identifier below 0, which
  // Windows reads as the user's regional locale: a display language with no
  // identifier of its own would then take the regional settings' language.
  if (PRIMARYLANGID(identificador) == LANG_NEUTRAL) return "";
  const LCID local = MAKELCID(MAKELANGID(PRIMARYLANGID(identificador), SUBLANG_NEUTRAL), SORT_DEFAULT);
  wchar_t nome[16];
  const int n = ::GetLocaleInfoW(local, LOCALE_SISO639LANGNAME, nome, static_cast<int>(std::size(nome)));
  if (n <= 1) return "";
  std::string s = para_utf8(std::wstring_view(nome, static_cast<size_t>(n - 1)));
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string idioma_da_interface() { return nome_do_idioma(::GetUserDefaultUILanguage()); }

}  // namespace orvan::plataforma
