#pragma once
// The Linux shell: GTK3 windows holding WebKitGTK views, the page served
// from the compiled assets, the bridge, the single-instance guard and the
// opener. Every GTK call runs on the thread that called construir (the GTK
// thread); window operations from other threads are posted there and wait.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "casco_comum/entregas_do_evento.hpp"
#include "casco_gtk/fila_do_gtk.hpp"
#include "casco_gtk/posse_do_glib.hpp"
#include "casco_gtk/recursos.hpp"
#include "casco_gtk/variante.hpp"
#include "nucleo/construtor_de_casco.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace orvan::casco_gtk {

// How long a requested end waits for the calls in flight.
inline constexpr unsigned kPrazoDaSaidaEmSegundos = 5;

class CascoGtk final : public Casco, public ConstrutorDeCasco {
 public:
  // The page assets it serves; tests give their own pages.
  explicit CascoGtk(std::span<const Recurso> recursos = recursos_compilados(),
                    std::string politica = politica_de_seguranca(), Variante variante = {});
  ~CascoGtk() override;

  // Casco
  bool existe(std::string_view janela) override;
  Feito<> mostrar(std::string_view janela) override;
  Feito<> fechar(std::string_view janela) override;
  Feito<> focar(std::string_view janela) override;
  Feito<> desminimizar(std::string_view janela) override;
  Resultado<bool> visivel(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_da_janela(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_principal() override;
  // The device name is GDK's model name: the XRandR output name on X11.
  std::vector<MonitorConectado> monitores_conectados() override;
  Resultado<Tamanho> tamanho_interno(std::string_view janela) override;
  Feito<> definir_zoom(std::string_view janela, double zoom) override;
  Feito<> definir_tamanho(std::string_view janela, Tamanho tamanho) override;
  Feito<> mover(std::string_view janela, int32_t x, int32_t y) override;
  Feito<> abrir(const std::string& alvo) override;
  std::optional<std::filesystem::path> pasta_de_registro() override;
  Feito<> emitir(const std::string& evento, const Json& carga) override;
  void enviar_no_canal(uint32_t canal, const Json& mensagem) override;
  // Ends the event loop once the page's calls in flight have answered (or
  // after kPrazoDaSaidaEmSegundos), destroying the windows; rodar returns `codigo`.
  Feito<> encerrar(int codigo) override;

  // ConstrutorDeCasco
  Feito<> construir(Montagem montagem) override;
  int rodar() override;

  // GTK thread: the main view, its page loaded now and its window shown,
  // for a WebDriver session to drive (the automation launcher only).
  WebKitWebView* vista_para_o_driver();

  struct Janela;  // GTK thread only

 private:
  friend struct Sinais;  // the signal handlers

  // The window table (janelas.cpp), GTK thread only.
  Janela* achar(std::string_view rotulo);
  template <class R, class F>
  R na_janela(std::string_view rotulo, F f);
  Janela& criar_janela(const char* rotulo, const char* pagina, int largura, int altura, uint32_t base,
                       WebKitWebView* vizinha);
  void retirar(Janela& janela);
  void esquecer(GtkWidget* janela);

  // The page's calls (casco_gtk.cpp), GTK thread only.
  void receber(Janela& janela, JSCValue* valor, WebKitScriptMessageReply* resposta);
  Feito<> operar_pela_pagina(Janela& janela, std::string_view operacao);
  void vigiar_trava(int descritor);
  void sair();

  std::span<const Recurso> recursos_;
  std::string politica_;
  Variante variante_;
  std::unique_ptr<FilaDoGtk> fila_;
  casco_comum::EntregasDoEvento entregas_;
  Montagem montagem_;
  Ref<WebKitWebContext> contexto_;
  std::map<std::string, std::unique_ptr<Janela>, std::less<>> janelas_;
  std::vector<std::unique_ptr<Janela>> retiradas_;  // closed, hidden, kept (see retirar)
  std::mutex trava_dos_canais_;                     // guards indices_, and keeps posting in index order
  std::map<uint32_t, uint32_t> indices_;
  // Ending on request (GTK thread only).
  uint32_t chamadas_em_curso_ = 0;  // dispatched to the core, reply not yet given to the page
  bool saida_pedida_ = false;
  bool saiu_ = false;
  int codigo_de_saida_ = 0;
  unsigned prazo_da_saida_ = 0;  // GLib source id
};

}  // namespace orvan::casco_gtk
