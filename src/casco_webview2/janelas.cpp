#include "casco_webview2/janelas.hpp"

#include <shellscalingapi.h>

#include <algorithm>

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

namespace {

constexpr wchar_t kClasseDaJanela[] = L"OrvanLauncherJanela";
// Frameless and fixed-size, but minimisable from the task bar.
constexpr DWORD kEstilo = WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU | WS_CLIPCHILDREN;

Area area_de(const RECT& r) {
  return {r.left, r.top, static_cast<uint32_t>(std::max<LONG>(0, r.right - r.left)),
          static_cast<uint32_t>(std::max<LONG>(0, r.bottom - r.top))};
}

HMONITOR primario() { return ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

}  // namespace

Resultado<std::string> ficar_ciente_do_dpi() {
  if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return std::string();
  const DWORD v2 = ::GetLastError();
  if (::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()) == DPI_AWARENESS_PER_MONITOR_AWARE)
    return std::string();  // already set, by a manifest or an earlier call
  // Systems before Windows 10 1703 (and Wine 8) know only the first version:
  // the same scale per monitor, without v2's scaled non-client parts, which
  // frameless windows do not have.
  if (::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE))
    return "o sistema recusou a versao 2 (" + plataforma::texto_do_erro_windows(v2) + "); ficou a versao 1";
  return erro("SetProcessDpiAwarenessContext: " + plataforma::texto_do_erro_windows(::GetLastError()));
}

Resultado<const wchar_t*> classe_das_janelas() {
  static ATOM atomo = 0;
  if (atomo) return kClasseDaJanela;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.style = CS_DROPSHADOW;
  c.lpfnWndProc = ::DefWindowProcW;
  c.hInstance = ::GetModuleHandleW(nullptr);
  c.hIcon = ::LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
  c.hIconSm = static_cast<HICON>(::LoadImageW(c.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
  c.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  c.hbrBackground = ::CreateSolidBrush(kFundo);  // lives as long as the class: the process
  c.lpszClassName = kClasseDaJanela;
  atomo = ::RegisterClassExW(&c);
  if (!atomo) return erro("RegisterClassExW: " + plataforma::texto_do_erro_windows(::GetLastError()));
  return kClasseDaJanela;
}

Resultado<HWND> criar_janela(const ConfiguracaoDeJanela& configuracao, WNDPROC procedimento, void* dados) {
  auto classe = classe_das_janelas();
  if (!classe) return erro(classe.erro());
  HMONITOR m = primario();
  UINT dpi_x = USER_DEFAULT_SCREEN_DPI, dpi_y = USER_DEFAULT_SCREEN_DPI;
  if (FAILED(::GetDpiForMonitor(m, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = USER_DEFAULT_SCREEN_DPI;
  const int largura = ::MulDiv(configuracao.largura, static_cast<int>(dpi_x), USER_DEFAULT_SCREEN_DPI);
  const int altura = ::MulDiv(configuracao.altura, static_cast<int>(dpi_x), USER_DEFAULT_SCREEN_DPI);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (::GetMonitorInfoW(m, &info)) {
    const RECT& t = info.rcWork;
    x = t.left + std::max(0L, (t.right - t.left - largura) / 2);
    y = t.top + std::max(0L, (t.bottom - t.top - altura) / 2);
  }
  const std::wstring titulo = L"Orvan";
  HWND janela = ::CreateWindowExW(WS_EX_APPWINDOW, *classe, titulo.c_str(), kEstilo, x, y, largura, altura, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!janela) return erro("CreateWindowExW: " + plataforma::texto_do_erro_windows(::GetLastError()));
  // Per window, not in the class: a class keeps the procedure of whoever
  // registered it first (the window test made the shell's windows run the
  // test's procedure, and closing one never reached the shell).
  ::SetWindowLongPtrW(janela, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dados));
  ::SetWindowLongPtrW(janela, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedimento));
  return janela;
}

std::optional<Monitor> medir_monitor(HMONITOR monitor) {
  if (!monitor) return std::nullopt;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return std::nullopt;
  UINT dpi_x = 0, dpi_y = 0;
  if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) || dpi_x == 0) return std::nullopt;
  return Monitor{area_de(info.rcWork), static_cast<double>(dpi_x) / USER_DEFAULT_SCREEN_DPI};
}

std::optional<Monitor> monitor_principal_do_sistema() { return medir_monitor(primario()); }

std::vector<MonitorConectado> monitores_do_sistema() {
  struct Coleta {
    std::vector<MonitorConectado> lista;
    HMONITOR principal;
  } coleta{{}, primario()};
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, LPRECT, LPARAM dados) -> BOOL {
        auto* c = reinterpret_cast<Coleta*>(dados);
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(m, &info) || info.szDevice[0] == L'\0') return TRUE;  // no name to save it under
        c->lista.push_back({plataforma::para_utf8(info.szDevice), area_de(info.rcMonitor), m == c->principal});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&coleta));
  return coleta.lista;
}

}  // namespace orvan::casco_webview2
