#pragma once
// The text of a failed Windows call: what was being done, then the system's
// own words for the error code (by default the calling thread's last error).
#include <windows.h>

#include <string>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

inline std::string falha_do_sistema(const std::string& onde, DWORD e = ::GetLastError()) {
  return onde + ": " + texto_do_erro_windows(e);
}

}  // namespace orvan::plataforma
