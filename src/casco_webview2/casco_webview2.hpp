#pragma once
// The Windows shell: two frameless Win32 windows holding WebView2 views, the
// page served from the compiled assets, the bridge, the single-instance
// guard and the opener. Every window and web view call runs on the thread
// that called construir (the window thread); other threads post there.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "casco_comum/entregas_do_evento.hpp"
#include "casco_comum/recursos.hpp"
#include "casco_webview2/com.hpp"
#include "casco_webview2/fila.hpp"
#include "casco_webview2/ponte.hpp"
#include "casco_webview2/runtime.hpp"
#include "casco_webview2/trava_de_instancia.hpp"
#include "casco_webview2/webview2.hpp"
#include "nucleo/construtor_de_casco.hpp"

namespace orvan::casco_webview2 {

// The pages' own origin: never resolved, every request to it is answered by
// the shell from the compiled assets.
inline constexpr char kOrigem[] = "https://orvan.localhost";
// How long a requested end waits for the calls in flight.
inline constexpr unsigned kPrazoDaSaidaEmSegundos = 5;
// The first window's page (the splash) loads alone; the others load once it
// is on screen, once it is gone, or at the latest this long after its load began.
inline constexpr unsigned kPrazoDasOutrasPaginasMs = 2000;

// What the player is told when the views cannot be made (after the one retry).
std::string texto_das_vistas_que_falharam(HRESULT h);
// ... and when the runtime's processes fail past what a rebuild or reload mends.
inline constexpr const char* kWebView2Parou =
    "o WebView2 parou de funcionar duas vezes; abra o launcher de novo e, se repetir, reinstale o Microsoft Edge "
    "WebView2 Runtime pelo site da Microsoft";
// An HRESULT as the log writes it: 0x80004005.
std::string hresult(HRESULT h);

class CascoWebView2 final : public Casco, public ConstrutorDeCasco {
 public:
  // `achar_runtime` stands in for the installed runtime in tests of the
  // windows alone (Wine has no WebView2 runtime).
  CascoWebView2(std::span<const casco_comum::Recurso> recursos, std::string politica,
                std::function<Resultado<Runtime>()> achar_runtime = runtime_instalado);
  ~CascoWebView2() override;

  // Casco
  bool existe(std::string_view janela) override;
  Feito<> mostrar(std::string_view janela) override;
  Feito<> fechar(std::string_view janela) override;
  Feito<> focar(std::string_view janela) override;
  Feito<> desminimizar(std::string_view janela) override;
  Resultado<bool> visivel(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_da_janela(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_principal() override;
  // Named by the device name GetMonitorInfoW gives (\\.\DISPLAY1).
  std::vector<MonitorConectado> monitores_conectados() override;
  Resultado<Tamanho> tamanho_interno(std::string_view janela) override;
  Feito<> definir_zoom(std::string_view janela, double zoom) override;
  Feito<> definir_tamanho(std::string_view janela, Tamanho tamanho) override;
  Feito<> mover(std::string_view janela, int32_t x, int32_t y) override;
  Feito<> abrir(const std::string& alvo) override;
  std::optional<std::filesystem::path> pasta_de_registro() override;
  Feito<> emitir(const std::string& evento, const Json& carga) override;
  void enviar_no_canal(uint32_t canal, const Json& mensagem) override;
  Feito<> encerrar(int codigo) override;

  // ConstrutorDeCasco
  Feito<> construir(Montagem montagem) override;
  int rodar() override;

  // Why construir failed, or why the views could not be made or kept
  // afterwards (rodar then answers 1): for the message box the player sees.
  const std::optional<std::string>& falha_ao_subir() const { return falha_; }

  struct Janela;  // window thread only

 private:
  Feito<> subir(Montagem montagem);
  static LRESULT CALLBACK procedimento(HWND, UINT, WPARAM, LPARAM);
  Janela* achar(std::string_view rotulo);
  template <class R, class F>
  R na_janela(std::string_view rotulo, F f);
  void esquecer(HWND janela);
  void sair();

  // The web views (vista.cpp), window thread only.
  HRESULT criar_ambiente();
  void criar_vista(Janela& janela);
  void fechar_vista(Janela& janela);
  void preparar_vista(Janela& janela);
  void navegar_se_puder(Janela& janela);
  void liberar_as_paginas();
  void criacao_falhou(HRESULT h);
  void processo_falhou(const std::string& rotulo, uint32_t base, uint32_t geracao, int tipo);
  void recomecar();
  void acabar(const std::string& texto_da_caixa);
  HRESULT servir(wv2::IRecursoPedido* args);
  void receber(const std::string& rotulo, wv2::IMensagemRecebida* args);
  Feito<> operar_pela_pagina(Janela& janela, std::string_view operacao);
  void executar_script(Janela& janela, const std::string& script);

  std::span<const casco_comum::Recurso> recursos_;
  std::string politica_;
  std::function<Resultado<Runtime>()> achar_runtime_;
  std::optional<std::string> falha_;
  Montagem montagem_;
  std::unique_ptr<FilaDaJanela> fila_;
  casco_comum::EntregasDoEvento entregas_;
  std::unique_ptr<Primaria> trava_;
  // The views (window thread only). Each environment made has a generation;
  // what a dropped one reports is ignored. Each view gets its own channel
  // base, so nothing meant for a page reaches the page that replaced it.
  std::optional<Runtime> runtime_;
  std::filesystem::path pasta_de_dados_;
  Com<wv2::ICoreWebView2Environment> ambiente_;
  uint32_t geracao_ = 0;
  uint32_t proxima_base_ = 0;
  bool tentou_de_novo_ = false;     // the one retry after a failed creation
  bool refez_ = false;              // the one rebuild after the browser process ended
  bool paginas_liberadas_ = false;  // the pages after the first may load
  bool acabando_ = false;           // a fatal end is under way
  std::map<std::string, std::unique_ptr<Janela>, std::less<>> janelas_;
  std::mutex trava_dos_canais_;  // guards indices_, and keeps posting in index order
  std::map<uint32_t, uint32_t> indices_;
  // Ending (window thread only).
  uint32_t chamadas_em_curso_ = 0;
  bool saida_pedida_ = false;
  bool saiu_ = false;
  int codigo_de_saida_ = 0;
};

// The message box that tells the player why the launcher did not start.
void avisar_falha_ao_subir(const std::string& texto);

}  // namespace orvan::casco_webview2
