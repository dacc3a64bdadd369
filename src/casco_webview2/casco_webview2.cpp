// CascoWebView2: start, the event loop and how it ends, and the window
// operations. The web views and the page's calls are in vista.cpp.
#include "casco_webview2/casco_webview2.hpp"

#include <dwmapi.h>

#include <cmath>
#include <cstdlib>
#include <thread>

#include "casco_webview2/abridor.hpp"
#include "casco_webview2/janela.hpp"
#include "casco_webview2/janelas.hpp"
#include "nucleo/definicoes.hpp"
#include "plataforma/fios.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/windows/texto_largo.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_webview2 {

namespace {

std::string nao_existe(std::string_view rotulo) { return "janela " + std::string(rotulo) + " nao existe"; }

std::optional<std::filesystem::path> pasta_local() {
  if (auto p = plataforma::pasta_local()) return p;
  return plataforma::pasta_local_conhecida();
}

}  // namespace

CascoWebView2::CascoWebView2(std::span<const casco_comum::Recurso> recursos, std::string politica,
                             std::function<Resultado<Runtime>()> achar_runtime)
    : recursos_(recursos), politica_(std::move(politica)), achar_runtime_(std::move(achar_runtime)) {}

CascoWebView2::~CascoWebView2() = default;  // the launcher ends without tearing windows down

Feito<> CascoWebView2::construir(Montagem montagem) {
  auto subiu = subir(std::move(montagem));
  if (!subiu) falha_ = subiu.erro();
  return subiu;
}

Feito<> CascoWebView2::subir(Montagem montagem) {
  montagem_ = std::move(montagem);
  // Before any window exists, or Windows fixes the process as unaware.
  if (auto dpi = ficar_ciente_do_dpi(); !dpi)
    registrar("[janela] sem consciencia de DPI por monitor: " + dpi.erro());
  else if (!dpi->empty())
    registrar("[janela] DPI por monitor: " + *dpi);
  const auto dados = pasta_local();
  if (!dados) return erro("sem pasta de dados local (LOCALAPPDATA)");

  if (montagem_.instancia_unica) {
    auto posse = tomar_trava(nome_da_trava(*dados), [this] {
      if (montagem_.ao_segundo_lancamento) montagem_.ao_segundo_lancamento(*this);
    });
    if (!posse) {
      registrar("[instancia] esta abertura sobe sem a trava de instancia unica: " + posse.erro());
    } else if (std::holds_alternative<Secundaria>(*posse)) {
      // The first copy brings its window forward; this one ends here.
      std::_Exit(0);
    } else {
      trava_ = std::move(std::get<std::unique_ptr<Primaria>>(*posse));
    }
  }

  auto runtime = achar_runtime_();
  if (!runtime) return erro(runtime.erro());

  // WebView2 wants a single-threaded apartment on the thread of its windows.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return erro("CoInitializeEx falhou na thread das janelas");
  auto fila = FilaDaJanela::criar();
  if (!fila) return erro(fila.erro());
  fila_ = std::move(*fila);

  for (const auto& configuracao : kJanelas) {
    auto j = std::make_unique<Janela>();
    j->casco = this;
    j->rotulo = configuracao.rotulo;
    j->pagina = configuracao.pagina;
    auto janela = criar_janela(configuracao, &CascoWebView2::procedimento, j.get());
    if (!janela) return erro(janela.erro());
    j->janela = *janela;
    // The dark theme for what the system draws itself (DWMWA_USE_IMMERSIVE_DARK_MODE, 20).
    const BOOL escuro = TRUE;
    ::DwmSetWindowAttribute(j->janela, 20, &escuro, sizeof escuro);
    janelas_[configuracao.rotulo] = std::move(j);
  }
  runtime_ = std::move(*runtime);
  pasta_de_dados_ = *dados / kIdentificador / "EBWebView";
  if (const HRESULT h = criar_ambiente(); FAILED(h))
    return erro("CreateCoreWebView2EnvironmentWithOptions: " + hresult(h));
  registrar(linha_da_rota(*runtime_));
  if (montagem_.preparar) montagem_.preparar(*this);
  return feito;
}

int CascoWebView2::rodar() {
  if (!fila_) return 1;
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  entregas_.encerrar();
  return codigo_de_saida_;
}

LRESULT CALLBACK CascoWebView2::procedimento(HWND hwnd, UINT mensagem, WPARAM w, LPARAM l) {
  auto* j = reinterpret_cast<Janela*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!j) return ::DefWindowProcW(hwnd, mensagem, w, l);
  switch (mensagem) {
    case WM_SIZE:
      // Minimised, the page sees itself hidden (and stops what only a
      // visible page does); restored, it sees itself again.
      if (w == SIZE_MINIMIZED) {
        j->minimizada = true;
        if (j->controlador) j->controlador->put_IsVisible(FALSE);
        return 0;
      }
      if (j->controlador) {
        if (j->minimizada) j->controlador->put_IsVisible(TRUE);
        RECT r{};
        ::GetClientRect(hwnd, &r);
        j->controlador->put_Bounds(r);
      }
      j->minimizada = false;
      return 0;
    case WM_ACTIVATE: {
      // Back from Alt+Tab or the task bar, the keys go to the page again
      // (the default gives the focus to the window itself: first that).
      const LRESULT r = ::DefWindowProcW(hwnd, mensagem, w, l);
      if (LOWORD(w) != WA_INACTIVE && !HIWORD(w) && j->controlador) j->controlador->MoveFocus(wv2::kFocoProgramatico);
      return r;
    }
    case WM_TIMER:
      if (w != kTemporizadorDasPaginas) return ::DefWindowProcW(hwnd, mensagem, w, l);
      ::KillTimer(hwnd, w);
      j->casco->liberar_as_paginas();
      return 0;
    case WM_MOVE:
      if (j->controlador) j->controlador->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DPICHANGED: {
      // Per-monitor v2: take the size Windows suggests for the new monitor.
      const RECT* r = reinterpret_cast<const RECT*>(l);
      ::SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY: {
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (j->controlador) j->controlador->Close();
      CascoWebView2* casco = j->casco;
      const bool primeira = j->rotulo == kJanelas.front().rotulo;
      casco->esquecer(hwnd);  // j is gone
      if (primeira) casco->liberar_as_paginas();
      return 0;
    }
    default:
      return ::DefWindowProcW(hwnd, mensagem, w, l);
  }
}

CascoWebView2::Janela* CascoWebView2::achar(std::string_view rotulo) {
  auto it = janelas_.find(rotulo);
  return it == janelas_.end() ? nullptr : it->second.get();
}

template <class R, class F>
R CascoWebView2::na_janela(std::string_view rotulo, F f) {
  if (!fila_) return erro("o casco ainda nao subiu");
  return fila_->executar([this, rotulo, &f]() -> R {
    Janela* j = achar(rotulo);
    if (!j) return erro(nao_existe(rotulo));
    return f(*j);
  });
}

void CascoWebView2::esquecer(HWND janela) {
  for (auto it = janelas_.begin(); it != janelas_.end(); ++it) {
    if (it->second->janela != janela) continue;
    janelas_.erase(it);
    break;
  }
  if (janelas_.empty()) ::PostQuitMessage(codigo_de_saida_);
}

bool CascoWebView2::existe(std::string_view janela) {
  if (!fila_) return false;
  return fila_->executar([&] { return achar(janela) != nullptr; });
}

Feito<> CascoWebView2::mostrar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [this](Janela& j) -> Feito<> {
    ::ShowWindow(j.janela, SW_SHOW);
    if (j.controlador && !j.minimizada) j.controlador->put_IsVisible(TRUE);  // minimised, it waits for the restore
    // The splash has drawn (its page asked to be shown): the other pages
    // load now, after this show has reached the screen.
    if (j.rotulo == kJanelas.front().rotulo) fila_->postar([this] { liberar_as_paginas(); });
    return feito;
  });
}

Feito<> CascoWebView2::fechar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    if (!::DestroyWindow(j.janela))
      return erro("DestroyWindow: " + plataforma::texto_do_erro_windows(::GetLastError()));
    return feito;
  });
}

Feito<> CascoWebView2::focar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    // Windows lets a process take the foreground only in some cases (the
    // second copy allows it for us); a refusal flashes the task bar button.
    if (!::SetForegroundWindow(j.janela)) return erro("SetForegroundWindow recusado");
    // The keyboard goes to the page, not to the window around it.
    if (j.controlador)
      j.controlador->MoveFocus(wv2::kFocoProgramatico);
    else
      ::SetFocus(j.janela);
    return feito;
  });
}

Feito<> CascoWebView2::desminimizar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    if (::IsIconic(j.janela)) ::ShowWindow(j.janela, SW_RESTORE);
    return feito;
  });
}

Resultado<bool> CascoWebView2::visivel(std::string_view janela) {
  return na_janela<Resultado<bool>>(
      janela, [](Janela& j) -> Resultado<bool> { return static_cast<bool>(::IsWindowVisible(j.janela)); });
}

Resultado<std::optional<Monitor>> CascoWebView2::monitor_da_janela(std::string_view janela) {
  using R = Resultado<std::optional<Monitor>>;
  return na_janela<R>(
      janela, [](Janela& j) -> R { return medir_monitor(::MonitorFromWindow(j.janela, MONITOR_DEFAULTTONULL)); });
}

Resultado<std::optional<Monitor>> CascoWebView2::monitor_principal() { return monitor_principal_do_sistema(); }

std::vector<MonitorConectado> CascoWebView2::monitores_conectados() { return monitores_do_sistema(); }

Resultado<Tamanho> CascoWebView2::tamanho_interno(std::string_view janela) {
  return na_janela<Resultado<Tamanho>>(janela, [](Janela& j) -> Resultado<Tamanho> {
    RECT r{};
    if (!::GetClientRect(j.janela, &r))
      return erro("GetClientRect: " + plataforma::texto_do_erro_windows(::GetLastError()));
    return Tamanho{static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
  });
}

Feito<> CascoWebView2::definir_zoom(std::string_view janela, double zoom) {
  return na_janela<Feito<>>(janela, [zoom](Janela& j) -> Feito<> {
    if (!(zoom > 0) || !std::isfinite(zoom)) return erro("zoom invalido");
    j.zoom = zoom;  // for a view made later (the first, or one that replaces it)
    if (!j.controlador) return feito;
    if (FAILED(j.controlador->put_ZoomFactor(zoom))) return erro("put_ZoomFactor falhou");
    return feito;
  });
}

Feito<> CascoWebView2::definir_tamanho(std::string_view janela, Tamanho tamanho) {
  return na_janela<Feito<>>(janela, [tamanho](Janela& j) -> Feito<> {
    if (tamanho.largura < 1 || tamanho.altura < 1 || tamanho.largura > INT32_MAX || tamanho.altura > INT32_MAX)
      return erro("tamanho invalido");
    if (!::SetWindowPos(j.janela, nullptr, 0, 0, static_cast<int>(tamanho.largura), static_cast<int>(tamanho.altura),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
      return erro("SetWindowPos: " + plataforma::texto_do_erro_windows(::GetLastError()));
    return feito;
  });
}

Feito<> CascoWebView2::mover(std::string_view janela, int32_t x, int32_t y) {
  return na_janela<Feito<>>(janela, [x, y](Janela& j) -> Feito<> {
    if (!::SetWindowPos(j.janela, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
      return erro("SetWindowPos: " + plataforma::texto_do_erro_windows(::GetLastError()));
    return feito;
  });
}

// ShellExecuteExW may wait on shell extensions: it runs on the caller's
// thread (a command's), never on the window thread.
Feito<> CascoWebView2::abrir(const std::string& alvo) {
  if (fila_ && fila_->na_thread_da_fila()) return erro("o abridor nao roda na thread das janelas");
  return abrir_com_o_sistema(alvo);
}

std::optional<std::filesystem::path> CascoWebView2::pasta_de_registro() {
  auto local = plataforma::pasta_local_conhecida();
  if (!local) return std::nullopt;
  return *local / kIdentificador / "logs";
}

Feito<> CascoWebView2::encerrar(int codigo) {
  if (!fila_) return erro("o casco ainda nao subiu");
  fila_->postar([this, codigo] {
    if (saida_pedida_) return;  // the first request's code stands
    saida_pedida_ = true;
    codigo_de_saida_ = codigo;
    if (chamadas_em_curso_ == 0) return sair();
    // A call that never answers must not keep the process alive.
    plataforma::novo_fio([this] {
      std::this_thread::sleep_for(std::chrono::seconds(kPrazoDaSaidaEmSegundos));
      fila_->postar([this] { sair(); });
    }).detach();
  });
  return feito;
}

// Destroys every window; the last one gone ends the message loop.
void CascoWebView2::sair() {
  if (saiu_) return;
  saiu_ = true;
  std::vector<HWND> todas;
  for (auto& [rotulo, j] : janelas_) todas.push_back(j->janela);
  for (HWND h : todas) ::DestroyWindow(h);
  if (todas.empty()) ::PostQuitMessage(codigo_de_saida_);
}

void avisar_falha_ao_subir(const std::string& texto) {
  ::MessageBoxW(nullptr, plataforma::para_utf16(texto).c_str(), L"Orvan", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace orvan::casco_webview2
