#pragma once
// One of the shell's windows (window thread only).
#include <optional>
#include <string>

#include "casco_webview2/casco_webview2.hpp"

namespace orvan::casco_webview2 {

// The timer, on the first window, that lets the other pages load at the latest.
inline constexpr UINT_PTR kTemporizadorDasPaginas = 1;

struct CascoWebView2::Janela {
  CascoWebView2* casco = nullptr;
  std::string rotulo;
  std::string pagina;
  uint32_t base_dos_canais = 0;  // of the current view; a new view, a new base
  HWND janela = nullptr;
  Com<wv2::ICoreWebView2Controller> controlador;  // once the runtime made it
  Com<wv2::ICoreWebView2> vista;
  std::optional<double> zoom;  // the last one asked for, for every view it gets
  bool ponte_pronta = false;   // the bridge is in: the page may load
  bool navegou = false;
  bool minimizada = false;
  bool trocando = false;           // a new view is on its way: the old one's reports are moot
  bool recarregou = false;         // the one reload after its page's process ended
  bool sem_resposta_dita = false;  // "not responding" repeats; logged once per view
};

}  // namespace orvan::casco_webview2
