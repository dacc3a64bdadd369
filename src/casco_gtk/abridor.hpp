#pragma once
// Opens a URL or a folder with the desktop's default handler.
#include <string>

#include "base/resultado.hpp"

namespace orvan::casco_gtk {

// A folder (an absolute path) becomes its file:// URI. GIO's default handler
// first, then xdg-open by argument vector; the error names both failures.
Feito<> abrir_com_o_sistema(const std::string& alvo);

}  // namespace orvan::casco_gtk
