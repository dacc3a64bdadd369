#pragma once
// Opens a web address or a folder with the system's default handler
// (ShellExecuteW). What reaches ShellExecuteW is decided by a pure function,
// so no target can make it start a program or a document of its choosing.
#include <string>

#include "base/resultado.hpp"

namespace orvan::casco_webview2 {

struct Abertura {
  std::wstring verbo;    // "open" for addresses, "explore" for folders
  std::wstring arquivo;  // the address or the folder, as given
};

// http:// and https:// addresses (no spaces or control characters), and
// absolute local folders (drive letter, colon, backslash). Anything else,
// relative paths, UNC paths, other schemes, is refused with its reason.
Resultado<Abertura> montar_abertura(const std::string& alvo);

// Builds the call with montar_abertura and runs it on the calling thread.
Feito<> abrir_com_o_sistema(const std::string& alvo);

}  // namespace orvan::casco_webview2
