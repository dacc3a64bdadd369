#pragma once
// One of the shell's windows (window thread only).
#include <optional>
#include <string>

#include "casco_webview2/casco_webview2.hpp"

namespace orvan::casco_webview2 {

struct CascoWebView2::Janela {
  CascoWebView2* casco = nullptr;
  std::string rotulo;
  std::string pagina;
  uint32_t base_dos_canais = 0;
  HWND janela = nullptr;
  Com<wv2::ICoreWebView2Controller> controlador;  // once the runtime made it
  Com<wv2::ICoreWebView2> vista;
  std::optional<double> zoom;  // asked for before the view existed
};

}  // namespace orvan::casco_webview2
