/*
 * Lets one launcher run per data folder and session. tomar_trava creates a mutex named by
 * nome_da_trava: the copy that creates it becomes Primaria and opens a message-only window, while
 * a later copy finds that window by class name, posts the knock and gets Secundaria. The knock
 * reaches ao_bater_ only while the first copy's thread pumps messages.
 */
#include "casco_webview2/trava_de_instancia.hpp"

#include <algorithm>
#include <thread>

#include "plataforma/sha256.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::casco_webview2 {

namespace {

// The knock: a message of our own, registered by name so both copies agree.
UINT mensagem_da_batida() {
  static const UINT m = ::RegisterWindowMessageW(L"orvan-launcher-segunda-copia");
  return m;
}

std::wstring classe_da_trava(const std::wstring& nome) { return nome + L"-janela"; }

}  // namespace

std::wstring nome_da_trava(const std::filesystem::path& pasta_de_dados) {
  std::wstring caminho = pasta_de_dados.wstring();
  std::transform(caminho.begin(), caminho.end(), caminho.begin(), [](wchar_t c) { return ::towlower(c); });
  const std::string utf8 = plataforma::para_utf8(caminho);
  plataforma::Sha256 sha;
  sha.acrescentar(utf8.data(), utf8.size());
  auto resumo = sha.concluir();
  std::wstring nome = L"orvan-launcher-";
  // Without a digest every data folder shares this one name, so the guard then covers them all
  // together.
  if (!resumo) return nome + L"sem-resumo";
  const wchar_t* hex = L"0123456789abcdef";
  // Twelve bytes of the digest give 24 hex digits, high half first: 0xa7 adds "a7".
  for (size_t i = 0; i < 12; ++i) {
    nome += hex[(*resumo)[i] >> 4];
    nome += hex[(*resumo)[i] & 15];
  }
  return nome;
}

// Must run on the thread that took the guard, since Windows lets only a window's own thread
// destroy it. The window goes before the mutex, so the name is not free while the old window can
// still be found.
Primaria::~Primaria() {
  if (janela_) {
    ::SetWindowLongPtrW(janela_, GWLP_USERDATA, 0);
    ::DestroyWindow(janela_);
  }
  if (mutex_) ::CloseHandle(mutex_);
}

LRESULT CALLBACK Primaria::procedimento(HWND janela, UINT mensagem, WPARAM w, LPARAM l) {
  if (mensagem == mensagem_da_batida()) {
    auto* p = reinterpret_cast<Primaria*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (p && p->ao_bater_) p->ao_bater_();
    return 0;
  }
  return ::DefWindowProcW(janela, mensagem, w, l);
}

Resultado<Posse> tomar_trava(const std::wstring& nome, std::function<void()> ao_bater, int tentativas,
                             std::chrono::milliseconds pausa) {
  // Local\: this session only; another session's launcher is not ours.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (L"Local\\" + nome).c_str());
  // Read before any other call can change it: an existing mutex still yields a valid handle, and
  // only this code tells the two cases apart.
  const DWORD e = ::GetLastError();
  if (!mutex) return erro("CreateMutexW: " + plataforma::texto_do_erro_windows(e));
  const std::wstring classe = classe_da_trava(nome);

  if (e == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    // The handle is already closed, so waiting here does not keep the name alive after the holder
    // exits. By default the wait is 50 pauses of 10 ms, about half a second.
    for (int i = 0; i < tentativas; ++i) {
      if (HWND primeira = ::FindWindowExW(HWND_MESSAGE, nullptr, classe.c_str(), nullptr)) {
        // The first copy may take the foreground only if we, who have it, allow it.
        DWORD pid = 0;
        ::GetWindowThreadProcessId(primeira, &pid);
        if (pid) ::AllowSetForegroundWindow(pid);
        // Posted, not sent, so a busy first copy cannot block this one; avisada means the knock
        // was queued, not yet handled.
        return Posse(Secundaria{::PostMessageW(primeira, mensagem_da_batida(), 0, 0) != 0});
      }
      std::this_thread::sleep_for(pausa);
    }
    return Posse(Secundaria{false});
  }

  std::unique_ptr<Primaria> p(new Primaria);
  // From here p owns the mutex, so the error returns below release it.
  p->mutex_ = mutex;
  p->ao_bater_ = std::move(ao_bater);
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &Primaria::procedimento;
  c.hInstance = ::GetModuleHandleW(nullptr);
  c.lpszClassName = classe.c_str();
  // The class is not unregistered with the window, so finding it already there, after an earlier
  // guard in this process, is fine.
  if (!::RegisterClassExW(&c) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return erro("RegisterClassExW(trava): " + plataforma::texto_do_erro_windows(::GetLastError()));
  p->janela_ = ::CreateWindowExW(0, classe.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (!p->janela_) return erro("CreateWindowExW(trava): " + plataforma::texto_do_erro_windows(::GetLastError()));
  ::SetWindowLongPtrW(p->janela_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p.get()));
  return Posse(std::move(p));
}

}  // namespace orvan::casco_webview2
