#include "casco_webview2/com.hpp"

#include <exception>

#include "registro/registro.hpp"

namespace orvan::casco_webview2 {

HRESULT falha_no_manipulador() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      registrar(std::string("[janela] excecao num manipulador do WebView2: ") + e.what());
    } catch (...) {
      registrar("[janela] excecao num manipulador do WebView2: desconhecida");
    }
  } catch (...) {
    // Not even the line could be written; the answer still goes back.
  }
  return E_UNEXPECTED;
}

}  // namespace orvan::casco_webview2
