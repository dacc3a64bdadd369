/*
 * Asks the system for wall-clock seconds, random bytes, the interface language and the text of an
 * error number. The functions share no state and need no order of calls.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "plataforma/aleatorio.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/idioma.hpp"
#include "plataforma/relogio.hpp"

namespace orvan::plataforma {

int64_t segundos_utc() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec < 0 ? 0 : static_cast<int64_t>(ts.tv_sec);
}

Feito<> bytes_aleatorios(void* destino, size_t tamanho) {
  auto* p = static_cast<unsigned char*>(destino);
  while (tamanho > 0) {
    ssize_t n = ::getrandom(p, tamanho, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return erro(std::string("getrandom: ") + std::strerror(errno));
    }
    // getrandom may give fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    tamanho -= static_cast<size_t>(n);
  }
  return feito;
}

std::string idioma_da_interface() {
  // The first of LC_ALL, LC_MESSAGES, LANG that is set names the UI language
  // ("pt_BR.UTF-8" -> "pt"); "C" and "POSIX" name none.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    // Without a separator fim is npos and substr keeps the whole value; "C.UTF-8" is cut to "C".
    auto fim = s.find_first_of("_.@-");
    std::string lingua = s.substr(0, fim);
    for (auto& c : lingua) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Ends the search too: LC_ALL=C gives "" even when LANG is pt_BR.UTF-8.
    if (lingua == "c" || lingua == "posix") return "";
    return lingua;
  }
  return "";
}

std::string texto_do_erro_do_sistema(int codigo) { return std::strerror(codigo); }

}  // namespace orvan::plataforma
