/*
 * A message-only window wakes its thread to run queued tasks: agendar posts kDrenar to it, and
 * procedimento, called from that thread's message loop, runs drenar. The window's user data holds
 * the pointer that leads from the window back to its queue.
 */
#include "casco_webview2/fila.hpp"

#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

namespace {

constexpr wchar_t kClasseDaFila[] = L"OrvanLauncherFila";
constexpr UINT kDrenar = WM_APP + 1;

}  // namespace

Resultado<std::unique_ptr<FilaDaJanela>> FilaDaJanela::criar() {
  // The class is registered once per process; the unguarded static expects calls from one thread
  // at a time.
  static ATOM atomo = 0;
  if (!atomo) {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = &FilaDaJanela::procedimento;
    c.hInstance = ::GetModuleHandleW(nullptr);
    c.lpszClassName = kClasseDaFila;
    atomo = ::RegisterClassExW(&c);
    if (!atomo) return erro("RegisterClassExW(fila): " + plataforma::texto_do_erro_windows(::GetLastError()));
  }
  std::unique_ptr<FilaDaJanela> fila(new FilaDaJanela);
  fila->janela_ = ::CreateWindowExW(0, kClasseDaFila, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
  // On this return the destructor runs with janela_ null and skips the window.
  if (!fila->janela_) return erro("CreateWindowExW(fila): " + plataforma::texto_do_erro_windows(::GetLastError()));
  ::SetWindowLongPtrW(fila->janela_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(fila.get()));
  return fila;
}

// Must run on the thread that called criar: DestroyWindow fails on any other.
FilaDaJanela::~FilaDaJanela() {
  if (janela_) {
    ::SetWindowLongPtrW(janela_, GWLP_USERDATA, 0);
    ::DestroyWindow(janela_);
  }
}

bool FilaDaJanela::agendar() { return ::PostMessageW(janela_, kDrenar, 0, 0) != 0; }

LRESULT CALLBACK FilaDaJanela::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  if (mensagem == kDrenar) {
    if (auto* fila = reinterpret_cast<FilaDaJanela*>(::GetWindowLongPtrW(janela, GWLP_USERDATA))) fila->drenar();
    return 0;
  }
  return ::DefWindowProcW(janela, mensagem, w, l);
}

}  // namespace orvan::casco_webview2
