#pragma once
// Finding the installed WebView2 runtime (Evergreen) and the entry point
// that creates its environment.
#include <windows.h>

#include <span>
#include <string>

#include "base/resultado.hpp"
#include "casco_webview2/webview2.hpp"

namespace orvan::casco_webview2 {

// Where an installed runtime writes its version: the value "pv" under the
// Evergreen runtime's client key. Microsoft's "Distribute your app and the
// WebView2 Runtime" (section "Detect if a WebView2 Runtime is already
// installed") names these keys and says a missing, empty or "0.0.0.0" value
// means not installed.
struct ChaveDoRuntime {
  HKEY raiz;
  const wchar_t* caminho;
};
inline const ChaveDoRuntime kChavesDoRuntime[] = {
    {HKEY_LOCAL_MACHINE,
     L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"
     L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
};

// What the player is told (and the log says) when no runtime is installed.
inline constexpr const char* kSemRuntime =
    "o Microsoft Edge WebView2 Runtime nao esta instalado neste computador, e o launcher precisa dele para abrir "
    "as janelas; instale o WebView2 Runtime (Evergreen) pelo site da Microsoft e abra o launcher de novo";

// The version of the first key that names an installed runtime.
Resultado<std::string> versao_do_runtime(std::span<const ChaveDoRuntime> chaves = kChavesDoRuntime);

// CreateCoreWebView2EnvironmentWithOptions from WebView2Loader.dll, looked for
// only beside the executable and in System32 (never the working folder).
Resultado<CriarAmbiente> carregar_o_carregador();

struct Runtime {
  std::string versao;
  CriarAmbiente criar = nullptr;
};
// The installed runtime and its loader, or why the launcher cannot start.
Resultado<Runtime> runtime_instalado();

}  // namespace orvan::casco_webview2
