#include "plataforma/idioma.hpp"

#include <cctype>
#include <cstdlib>

namespace orvan::plataforma {

std::string idioma_da_interface() {
  // The first of LC_ALL, LC_MESSAGES, LANG that is set names the UI language
  // ("pt_BR.UTF-8" -> "pt"); "C" and "POSIX" name none.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    auto fim = s.find_first_of("_.@-");
    std::string lingua = s.substr(0, fim);
    for (auto& c : lingua) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lingua == "c" || lingua == "posix") return "";
    return lingua;
  }
  return "";
}

}  // namespace orvan::plataforma
