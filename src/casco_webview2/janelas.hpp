#pragma once
// The launcher's two windows as Win32 sees them: the compiled table, the
// frameless popup windows made from it, DPI awareness and the monitors. No
// web view here, so all of it runs (and is tested) without the runtime.
#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "nucleo/casco.hpp"

namespace orvan::casco_webview2 {

struct ConfiguracaoDeJanela {
  const char* rotulo;
  const char* pagina;
  int largura;  // logical pixels (96 DPI)
  int altura;
};

// Splash first: it is made (and its page loaded) first.
inline constexpr std::array<ConfiguracaoDeJanela, 2> kJanelas{{
    {"splash", "splash.html", 440, 300},
    {"main", "index.html", 900, 600},
}};

// Before the page paints.
inline constexpr COLORREF kFundo = RGB(13, 11, 10);

// Per-monitor DPI awareness for the whole process, v2 where the system has it;
// must run before any window exists. Answers a note for the log when only v1
// was taken (empty otherwise); an error when the system refuses both.
Resultado<std::string> ficar_ciente_do_dpi();

// The window class shared by both windows (icon 1 of the executable's
// resources, drop shadow, the background brush); registered once, with the
// default procedure: each window gets its own procedure when made.
Resultado<const wchar_t*> classe_das_janelas();

// A hidden, frameless, non-resizable window of the configured logical size
// on the primary monitor's scale, centred in its work area, run by
// `procedimento` with `dados` in GWLP_USERDATA from its first message after
// creation on (what comes during CreateWindowExW goes to the default).
Resultado<HWND> criar_janela(const ConfiguracaoDeJanela& configuracao, WNDPROC procedimento, void* dados);

// A monitor's work area (physical pixels) and scale factor.
std::optional<Monitor> medir_monitor(HMONITOR monitor);
std::optional<Monitor> monitor_principal_do_sistema();
// Every monitor EnumDisplayMonitors gives, named by its device name.
std::vector<MonitorConectado> monitores_do_sistema();

}  // namespace orvan::casco_webview2
