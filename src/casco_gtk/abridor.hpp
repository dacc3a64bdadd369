#pragma once
// Opens a URL or a folder with the desktop's default handler.
#include <chrono>
#include <string>

#include "base/resultado.hpp"

namespace orvan::casco_gtk {

// How long xdg-open may take to say whether it opened the target.
inline constexpr std::chrono::milliseconds kPrazoDoXdgOpen{10000};

// A folder (an absolute path) becomes its file:// URI. GIO's default handler
// first; when GIO has none, xdg-open by argument vector, and its exit status
// within `prazo` decides (it is left running past that, never killed: it may
// be holding the browser it started). The error names both failures. Blocks
// the calling thread for up to `prazo`: never call it on the GTK thread.
Feito<> abrir_com_o_sistema(const std::string& alvo, std::chrono::milliseconds prazo = kPrazoDoXdgOpen);

}  // namespace orvan::casco_gtk
