#include "casco_gtk/casco_gtk.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>

#include "casco_gtk/abridor.hpp"
#include "casco_gtk/correcoes.hpp"
#include "casco_gtk/icone.hpp"
#include "casco_gtk/ponte.hpp"
#include "casco_gtk/recursos.hpp"
#include "casco_gtk/trava_de_instancia.hpp"
#include "nucleo/definicoes.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_gtk {

struct CascoGtk::Janela {
  CascoGtk* casco = nullptr;
  std::string rotulo;
  GtkWidget* janela = nullptr;
  WebKitWebView* vista = nullptr;
  uint32_t base_dos_canais = 0;
  int largura = 0;  // logical pixels, pinned by the geometry hints
  int altura = 0;
  GdkEvent* ultimo_clique = nullptr;  // for dragging from the page

  ~Janela() {
    if (ultimo_clique) gdk_event_free(ultimo_clique);
  }
};

namespace {

constexpr GdkRGBA kFundo{13 / 255.0, 11 / 255.0, 10 / 255.0, 1.0};
constexpr const char* kCssDoFundo = "window { background-color: #0d0b0a; }";

std::string nao_existe(std::string_view rotulo) { return "janela " + std::string(rotulo) + " nao existe"; }

bool da_origem(const char* uri) {
  const std::string origem = std::string(kOrigem) + "/";
  return uri && std::string_view(uri).substr(0, origem.size()) == origem;
}

// GTK3 lets a non-resizable window grow to the web view's natural size and
// never shrink back; a resizable window pinned by min = max hints keeps the
// size we set and still cannot be resized by the user.
void fixar_tamanho(GtkWidget* janela, int largura, int altura) {
  GdkGeometry g{};
  g.min_width = g.max_width = largura;
  g.min_height = g.max_height = altura;
  gtk_window_set_geometry_hints(GTK_WINDOW(janela), nullptr, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_default_size(GTK_WINDOW(janela), largura, altura);
  gtk_window_resize(GTK_WINDOW(janela), largura, altura);
}

Monitor medir(GdkMonitor* m) {
  GdkRectangle r{};
  gdk_monitor_get_workarea(m, &r);
  const int escala = gdk_monitor_get_scale_factor(m);
  Monitor monitor;
  monitor.escala = escala;
  monitor.area = {r.x * escala, r.y * escala, static_cast<uint32_t>(std::max(0, r.width * escala)),
                  static_cast<uint32_t>(std::max(0, r.height * escala))};
  return monitor;
}

void servir_recurso(WebKitURISchemeRequest* pedido, std::span<const Recurso> recursos, const std::string& politica) {
  const char* caminho = webkit_uri_scheme_request_get_path(pedido);
  const RespostaDeRecurso r = responder_recurso(recursos, politica, caminho ? caminho : "/");
  // The body is copied into GBytes owned by the stream.
  GBytes* corpo = g_bytes_new(r.corpo.data(), r.corpo.size());
  GInputStream* fluxo = g_memory_input_stream_new_from_bytes(corpo);
  g_bytes_unref(corpo);
  WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(r.corpo.size()));
  g_object_unref(fluxo);
  webkit_uri_scheme_response_set_status(resposta, static_cast<guint>(r.status), r.razao.c_str());
  // With nosniff WebKit reads the type from these headers, so Content-Type
  // goes here as well as in set_content_type.
  SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [nome, valor] : r.cabecalhos) soup_message_headers_replace(cabecalhos, nome.c_str(), valor.c_str());
  webkit_uri_scheme_response_set_http_headers(resposta, cabecalhos);  // takes ownership
  webkit_uri_scheme_response_set_content_type(resposta, r.cabecalhos.front().second.c_str());
  webkit_uri_scheme_request_finish_with_response(pedido, resposta);
  g_object_unref(resposta);
}

// Only the app's own pages; no new windows, no navigation away.
gboolean decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decisao);
    return TRUE;
  }
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
    if (!da_origem(uri)) {
      webkit_policy_decision_ignore(decisao);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* sem_janela_nova(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean sem_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
#ifdef ORVAN_DEPURACAO
  return FALSE;  // Debug builds keep the menu for "Inspect Element"
#else
  return TRUE;
#endif
}

// The page is laid out for a fixed surface: no zoom from the keyboard or the wheel.
gboolean sem_zoom_na_roda(GtkWidget*, GdkEventScroll* e, gpointer) {
  return (e->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
}

gboolean sem_zoom_no_teclado(GtkWidget*, GdkEventKey* e, gpointer) {
  if (!(e->state & GDK_CONTROL_MASK)) return FALSE;
  switch (e->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_minus:
    case GDK_KEY_0:
    case GDK_KEY_KP_Add:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_KP_0:
      return TRUE;
    default:
      return FALSE;
  }
}

// gtk_get_current_event() is empty inside the script message handler, so the
// drag started by the title bar uses a copy of the last press in the view.
gboolean guardar_clique(GtkWidget*, GdkEventButton* e, gpointer dados) {
  auto* j = static_cast<CascoGtk::Janela*>(dados);
  if (j->ultimo_clique) gdk_event_free(j->ultimo_clique);
  j->ultimo_clique = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
  return FALSE;
}

void processo_da_pagina_caiu(WebKitWebView*, WebKitWebProcessTerminationReason motivo, gpointer dados) {
  auto* j = static_cast<CascoGtk::Janela*>(dados);
  registrar("[janela] o processo da pagina da janela " + j->rotulo + " terminou (" +
            (motivo == WEBKIT_WEB_PROCESS_CRASHED ? "falha" : "memoria") + ")");
}

constexpr const char* kPaginaPrincipal = "index.html";

void carregar(WebKitWebView* vista, const char* pagina) {
  webkit_web_view_load_uri(vista, (std::string(kOrigem) + "/" + pagina).c_str());
}

// Both views share one web process, whose single thread would otherwise split
// its start between the two pages and put off the splash. The main page loads
// once the splash page has loaded (or failed, or lost its process); it still
// has the splash's time on screen to get ready.
struct CargaAdiada {
  WebKitWebView* vista;  // kept alive by a reference until the load starts
  std::string pagina;
  bool feita = false;
};

void fazer_carga_adiada(CargaAdiada& c) {
  if (c.feita) return;
  c.feita = true;
  // A view already navigated (WebDriver drives the main view) keeps its page.
  if (!webkit_web_view_get_uri(c.vista)) carregar(c.vista, c.pagina.c_str());
}

void carregar_depois_do_splash(WebKitWebView* splash, WebKitWebView* vista, const char* pagina) {
  auto* c = new CargaAdiada{WEBKIT_WEB_VIEW(g_object_ref(vista)), pagina};
  auto soltar = +[](gpointer dados, GClosure*) {
    auto* c = static_cast<CargaAdiada*>(dados);
    g_object_unref(c->vista);
    delete c;
  };
  // One closure owns the state; the second handler only borrows it and is
  // disconnected with it.
  g_signal_connect_data(splash, "load-changed",
                        G_CALLBACK(+[](WebKitWebView* s, WebKitLoadEvent evento, gpointer dados) {
                          if (evento != WEBKIT_LOAD_FINISHED) return;
                          fazer_carga_adiada(*static_cast<CargaAdiada*>(dados));
                          g_signal_handlers_disconnect_by_data(s, dados);
                        }),
                        c, soltar, GConnectFlags(0));
  g_signal_connect(splash, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* s, WebKitWebProcessTerminationReason, gpointer dados) {
                     fazer_carga_adiada(*static_cast<CargaAdiada*>(dados));
                     g_signal_handlers_disconnect_by_data(s, dados);
                   }),
                   c);
}

gboolean ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta, gpointer dados);

}  // namespace

// The signal handlers need the private members; they reach them through here.
struct Ponte {
  static void receber(CascoGtk::Janela& j, JSCValue* v, WebKitScriptMessageReply* r) { j.casco->receber(j, v, r); }
  static void esquecer(CascoGtk::Janela& j) { j.casco->esquecer(j.janela); }
  static WebKitWebView* vista_principal(CascoGtk& c) {
    CascoGtk::Janela* j = c.achar("main");
    return j ? j->vista : nullptr;
  }
  static void servir(WebKitURISchemeRequest* pedido, gpointer casco) {
    auto* c = static_cast<CascoGtk*>(casco);
    servir_recurso(pedido, c->recursos_, c->politica_);
  }
};

namespace {

gboolean ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta, gpointer dados) {
  Ponte::receber(*static_cast<CascoGtk::Janela*>(dados), valor, resposta);
  return TRUE;
}

void ao_destruir(GtkWidget*, gpointer dados) { Ponte::esquecer(*static_cast<CascoGtk::Janela*>(dados)); }

#ifdef ORVAN_AUTOMACAO
// WebKitWebDriver (started with this launcher as its browser binary) asks for
// a browsing context: it gets the main window's view; the launcher opens no
// other windows.
void automacao_comecou(WebKitWebContext*, WebKitAutomationSession* sessao, gpointer casco) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "orvan-launcher");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(sessao, info);
  webkit_application_info_unref(info);
  g_signal_connect(sessao, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer c) -> WebKitWebView* {
                     WebKitWebView* v = Ponte::vista_principal(*static_cast<CascoGtk*>(c));
                     // The driver wants the main page now, not after the splash.
                     if (v && !webkit_web_view_get_uri(v)) carregar(v, kPaginaPrincipal);
                     if (v) gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     return v;
                   }),
                   casco);
}
#endif

void responder(WebKitScriptMessageReply* resposta, JSCContext* contexto, const std::string& texto) {
  JSCValue* v = jsc_value_new_string(contexto, texto.c_str());
  webkit_script_message_reply_return_value(resposta, v);
  g_object_unref(v);
}

}  // namespace

CascoGtk::CascoGtk(std::span<const Recurso> recursos, std::string politica)
    : recursos_(recursos), politica_(std::move(politica)) {}

CascoGtk::~CascoGtk() = default;  // the process ends without tearing GTK down

CascoGtk::Janela* CascoGtk::achar(std::string_view rotulo) {
  auto it = janelas_.find(rotulo);
  return it == janelas_.end() ? nullptr : it->second.get();
}

template <class R, class F>
R CascoGtk::na_janela(std::string_view rotulo, F f) {
  if (!fila_) return erro("o casco ainda nao subiu");
  return fila_->executar([this, rotulo, &f]() -> R {
    Janela* j = achar(rotulo);
    if (!j) return erro(nao_existe(rotulo));
    return f(*j);
  });
}

bool CascoGtk::existe(std::string_view janela) {
  if (!fila_) return false;
  return fila_->executar([&] { return achar(janela) != nullptr; });
}

Feito<> CascoGtk::mostrar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    gtk_widget_show(j.janela);
    return feito;
  });
}

Feito<> CascoGtk::fechar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [this](Janela& j) -> Feito<> {
    retirar(j);
    return feito;
  });
}

Feito<> CascoGtk::focar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    GdkWindow* w = gtk_widget_get_window(j.janela);
    // Window managers ignore a focus request without a real time stamp.
    if (w && GDK_IS_X11_WINDOW(w))
      gtk_window_present_with_time(GTK_WINDOW(j.janela), gdk_x11_get_server_time(w));
    else
      gtk_window_present(GTK_WINDOW(j.janela));
    return feito;
  });
}

Feito<> CascoGtk::desminimizar(std::string_view janela) {
  return na_janela<Feito<>>(janela, [](Janela& j) -> Feito<> {
    gtk_window_deiconify(GTK_WINDOW(j.janela));
    return feito;
  });
}

Resultado<bool> CascoGtk::visivel(std::string_view janela) {
  return na_janela<Resultado<bool>>(
      janela, [](Janela& j) -> Resultado<bool> { return static_cast<bool>(gtk_widget_get_visible(j.janela)); });
}

Resultado<std::optional<Monitor>> CascoGtk::monitor_da_janela(std::string_view janela) {
  using R = Resultado<std::optional<Monitor>>;
  return na_janela<R>(janela, [](Janela& j) -> R {
    gtk_widget_realize(j.janela);  // a hidden window has a GdkWindow only once realised
    GdkWindow* w = gtk_widget_get_window(j.janela);
    if (!w) return erro("a janela " + j.rotulo + " nao tem GdkWindow");
    GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(j.janela), w);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(medir(m));
  });
}

Resultado<std::optional<Monitor>> CascoGtk::monitor_principal() {
  using R = Resultado<std::optional<Monitor>>;
  if (!fila_) return erro("o casco ainda nao subiu");
  return fila_->executar([]() -> R {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return erro("sem GdkDisplay");
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m) return std::optional<Monitor>();
    return std::optional<Monitor>(medir(m));
  });
}

Resultado<Tamanho> CascoGtk::tamanho_interno(std::string_view janela) {
  return na_janela<Resultado<Tamanho>>(janela, [](Janela& j) -> Resultado<Tamanho> {
    const int escala = gtk_widget_get_scale_factor(j.janela);
    return Tamanho{static_cast<uint32_t>(j.largura * escala), static_cast<uint32_t>(j.altura * escala)};
  });
}

Feito<> CascoGtk::definir_zoom(std::string_view janela, double zoom) {
  return na_janela<Feito<>>(janela, [zoom](Janela& j) -> Feito<> {
    if (!(zoom > 0)) return erro("zoom invalido");
    webkit_web_view_set_zoom_level(j.vista, zoom);
    return feito;
  });
}

Feito<> CascoGtk::definir_tamanho(std::string_view janela, Tamanho tamanho) {
  return na_janela<Feito<>>(janela, [tamanho](Janela& j) -> Feito<> {
    const int escala = std::max(1, gtk_widget_get_scale_factor(j.janela));
    const int largura = static_cast<int>((tamanho.largura + escala - 1) / escala);
    const int altura = static_cast<int>((tamanho.altura + escala - 1) / escala);
    if (largura < 1 || altura < 1) return erro("tamanho invalido");
    j.largura = largura;
    j.altura = altura;
    fixar_tamanho(j.janela, largura, altura);
    return feito;
  });
}

Feito<> CascoGtk::mover(std::string_view janela, int32_t x, int32_t y) {
  return na_janela<Feito<>>(janela, [x, y](Janela& j) -> Feito<> {
    const int escala = std::max(1, gtk_widget_get_scale_factor(j.janela));
    gtk_window_move(GTK_WINDOW(j.janela), x / escala, y / escala);
    return feito;
  });
}

// GIO is thread-safe, and a launch may wait on D-Bus and on xdg-open: this
// stays on the caller's thread (a command's), never on the GTK thread.
Feito<> CascoGtk::abrir(const std::string& alvo) {
  if (fila_ && fila_->na_thread_do_gtk()) return erro("o abridor nao roda na thread do GTK");
  return abrir_com_o_sistema(alvo);
}

std::optional<std::filesystem::path> CascoGtk::pasta_de_registro() {
  const char* dados = g_get_user_data_dir();
  if (!dados || !*dados) return std::nullopt;
  return std::filesystem::path(dados) / kIdentificador / "logs";
}

void CascoGtk::emitir(const std::string& evento, const Json& carga) {
  if (!fila_) return;
  fila_->postar([this, script = script_do_evento(evento, carga)] {
    for (auto& [rotulo, j] : janelas_)
      webkit_web_view_evaluate_javascript(j->vista, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void CascoGtk::enviar_no_canal(uint32_t canal, const Json& mensagem) {
  if (!fila_) return;
  // The index is taken and the delivery queued under one lock, so the page
  // gets the messages of a channel in index order.
  std::lock_guard t(trava_dos_canais_);
  const uint32_t indice = indices_[canal]++;
  fila_->postar([this, canal, script = script_do_canal(canal, indice, mensagem)] {
    const uint32_t base = canal & ~((1u << kBitsDoCanal) - 1);
    for (auto& [rotulo, j] : janelas_)
      if (j->base_dos_canais == base)
        webkit_web_view_evaluate_javascript(j->vista, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void CascoGtk::receber(Janela& j, JSCValue* valor, WebKitScriptMessageReply* resposta) {
  JSCContext* contexto = jsc_value_get_context(valor);
  // Only our own pages talk to the core.
  if (!da_origem(webkit_web_view_get_uri(j.vista))) {
    responder(resposta, contexto, envelope(Resposta::do_casco("origem recusada")));
    return;
  }
  if (!jsc_value_is_string(valor)) {
    responder(resposta, contexto, envelope(Resposta::do_casco("pedido da pagina nao e texto")));
    return;
  }
  gchar* texto = jsc_value_to_string(valor);
  auto pedido = ler_pedido(texto);
  g_free(texto);
  if (!pedido) {
    responder(resposta, contexto, envelope(Resposta::do_casco(pedido.erro())));
    return;
  }
  webkit_script_message_reply_ref(resposta);
  g_object_ref(contexto);
  if (pedido->nome.rfind(kPrefixoDaJanela, 0) == 0) {
    auto feito_ = operar_pela_pagina(j, std::string_view(pedido->nome).substr(kPrefixoDaJanela.size()));
    // Answered from the queue like every other reply, never inside the handler.
    fila_->postar(
        [resposta, contexto, texto = envelope(feito_ ? Resposta::ok(nullptr) : Resposta::do_casco(feito_.erro()))] {
          responder(resposta, contexto, texto);
          webkit_script_message_reply_unref(resposta);
          g_object_unref(contexto);
        });
    return;
  }
  ++chamadas_em_curso_;
  montagem_.despachar(*this, std::move(pedido->nome), std::move(pedido->args), [this, resposta, contexto](Resposta r) {
    fila_->postar([this, resposta, contexto, texto = envelope(r)] {
      responder(resposta, contexto, texto);
      webkit_script_message_reply_unref(resposta);
      g_object_unref(contexto);
      --chamadas_em_curso_;
      if (saida_pedida_ && chamadas_em_curso_ == 0) sair();
    });
  });
}

Feito<> CascoGtk::encerrar(int codigo) {
  if (!fila_) return erro("o casco ainda nao subiu");
  fila_->postar([this, codigo] {
    if (saida_pedida_) return;  // the first request's code stands
    saida_pedida_ = true;
    codigo_de_saida_ = codigo;
    if (chamadas_em_curso_ == 0) return sair();
    // A call that never answers must not keep the process alive.
    prazo_da_saida_ = g_timeout_add_seconds(
        kPrazoDaSaidaEmSegundos,
        [](gpointer casco) -> gboolean {
          auto* c = static_cast<CascoGtk*>(casco);
          c->prazo_da_saida_ = 0;
          c->sair();
          return G_SOURCE_REMOVE;
        },
        this);
  });
  return feito;
}

// Destroys every window, kept ones included, and ends the event loop.
void CascoGtk::sair() {
  if (saiu_) return;
  saiu_ = true;
  if (prazo_da_saida_) g_source_remove(prazo_da_saida_);
  prazo_da_saida_ = 0;
  std::vector<GtkWidget*> todas;
  for (auto& [rotulo, j] : janelas_) todas.push_back(j->janela);
  for (auto& j : retiradas_) todas.push_back(j->janela);
  for (GtkWidget* w : todas) gtk_widget_destroy(w);  // "destroy" takes each out of the table
  retiradas_.clear();
  gtk_main_quit();
}

Feito<> CascoGtk::operar_pela_pagina(Janela& j, std::string_view operacao) {
  if (operacao == "arrastar") {
    const GdkEvent* e = j.ultimo_clique;
    if (!e || e->type != GDK_BUTTON_PRESS) return erro("arrastar sem um clique na janela");
    gtk_window_begin_move_drag(GTK_WINDOW(j.janela), static_cast<gint>(e->button.button),
                               static_cast<gint>(e->button.x_root), static_cast<gint>(e->button.y_root),
                               e->button.time);
    return feito;
  }
  if (operacao == "minimizar") {
    gtk_window_iconify(GTK_WINDOW(j.janela));
    return feito;
  }
  if (operacao == "fechar") {
    // After the reply has left (queued behind it).
    fila_->postar([this, rotulo = j.rotulo] {
      fila_->postar([this, rotulo] {
        if (Janela* alvo = achar(rotulo)) retirar(*alvo);
      });
    });
    return feito;
  }
  return erro("operacao de janela desconhecida: " + std::string(operacao));
}

// Closing a window while another is open hides it and takes it out of the
// table (it no longer exists for the core or the page) but keeps its view:
// destroying a view of the shared web process while the other page had calls
// in flight lost that page's replies. The last window is destroyed, which
// ends the event loop.
void CascoGtk::retirar(Janela& j) {
  if (janelas_.size() <= 1) {
    gtk_widget_destroy(j.janela);  // "destroy" drops it from the table
    return;
  }
  gtk_widget_hide(j.janela);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(j.vista), &j);
  g_signal_handlers_disconnect_by_data(j.vista, &j);
  g_signal_handlers_disconnect_by_data(j.janela, &j);
  auto it = janelas_.find(j.rotulo);
  retiradas_.push_back(std::move(it->second));
  janelas_.erase(it);
}

void CascoGtk::esquecer(GtkWidget* janela) {
  for (auto it = janelas_.begin(); it != janelas_.end(); ++it) {
    if (it->second->janela != janela) continue;
    Janela* j = it->second.get();
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(j->vista), j);
    g_signal_handlers_disconnect_by_data(j->vista, j);
    janelas_.erase(it);
    break;
  }
  if (janelas_.empty()) gtk_main_quit();
}

CascoGtk::Janela& CascoGtk::criar_janela(const char* rotulo, const char* pagina, int largura, int altura, uint32_t base,
                                         WebKitWebView* vizinha) {
  auto j = std::make_unique<Janela>();
  j->casco = this;
  j->rotulo = rotulo;
  j->base_dos_canais = base;
  j->largura = largura;
  j->altura = altura;

  // One content manager per view: the reply signal does not say which view
  // posted, so the manager tells us.
  WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(script_da_ponte(base).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(conteudo, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, std::string(kManipulador).c_str(),
                                                                         nullptr);
  g_signal_connect(conteudo, ("script-message-with-reply-received::" + std::string(kManipulador)).c_str(),
                   G_CALLBACK(ao_receber), j.get());

  static WebKitSettings* ajustes = [] {
    WebKitSettings* s = webkit_settings_new();
#ifdef ORVAN_DEPURACAO
    webkit_settings_set_enable_developer_extras(s, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, TRUE);
#else
    webkit_settings_set_enable_developer_extras(s, FALSE);
#endif
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_page_cache(s, FALSE);
    // The pages are text, pictures and CSS: no media, WebGL, WebAudio or
    // WebRTC, so the web process never sets those up.
    webkit_settings_set_enable_media(s, FALSE);
    webkit_settings_set_enable_mediasource(s, FALSE);
    webkit_settings_set_enable_media_stream(s, FALSE);
    webkit_settings_set_enable_media_capabilities(s, FALSE);
    webkit_settings_set_enable_encrypted_media(s, FALSE);
    webkit_settings_set_enable_webaudio(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_enable_webrtc(s, FALSE);
#ifdef ORVAN_COMPOSICAO
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
#else
    // See the compositing note in the README of bench/: without a GPU the
    // compositor costs memory and start time for a page with no 3D.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#endif
    return s;
  }();

  gboolean automacao = FALSE;
#ifdef ORVAN_AUTOMACAO
  automacao = TRUE;
#endif
  // The second view shares the first one's web process.
  GtkWidget* vista =
      // (A related view takes is-controlled-by-automation from its neighbour.)
      vizinha
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", vizinha, "user-content-manager", conteudo,
                                    "settings", ajustes, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_, "user-content-manager", conteudo,
                                    "settings", ajustes, "is-controlled-by-automation", automacao, nullptr));
  g_object_unref(conteudo);
  j->vista = WEBKIT_WEB_VIEW(vista);
  webkit_web_view_set_background_color(j->vista, &kFundo);
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decidir), nullptr);
  g_signal_connect(vista, "create", G_CALLBACK(sem_janela_nova), nullptr);
  g_signal_connect(vista, "context-menu", G_CALLBACK(sem_menu), nullptr);
  g_signal_connect(vista, "scroll-event", G_CALLBACK(sem_zoom_na_roda), nullptr);
  g_signal_connect(vista, "key-press-event", G_CALLBACK(sem_zoom_no_teclado), nullptr);
  g_signal_connect(vista, "button-press-event", G_CALLBACK(guardar_clique), j.get());
  g_signal_connect(vista, "web-process-terminated", G_CALLBACK(processo_da_pagina_caiu), j.get());

  GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  j->janela = janela;
  gtk_window_set_title(GTK_WINDOW(janela), "Orvan");
  aplicar_icone(GTK_WINDOW(janela));
  gtk_window_set_decorated(GTK_WINDOW(janela), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(janela), TRUE);
  fixar_tamanho(janela, largura, altura);
  gtk_window_set_position(GTK_WINDOW(janela), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(janela), vista);
  gtk_widget_show(vista);  // the window itself stays hidden until the core shows it
  g_signal_connect(janela, "destroy", G_CALLBACK(ao_destruir), j.get());

  if (pagina) carregar(j->vista, pagina);
  auto& ref = *j;
  janelas_[rotulo] = std::move(j);
  return ref;
}

void CascoGtk::vigiar_trava(int descritor) {
  g_unix_fd_add(
      descritor, G_IO_IN,
      [](gint fd, GIOCondition, gpointer dados) -> gboolean {
        auto* casco = static_cast<CascoGtk*>(dados);
        while (aceitar_segunda_copia(fd))
          if (casco->montagem_.ao_segundo_lancamento) casco->montagem_.ao_segundo_lancamento(*casco);
        return G_SOURCE_CONTINUE;
      },
      this);
}

Feito<> CascoGtk::construir(Montagem montagem) {
  montagem_ = std::move(montagem);
  aplicar_correcoes_de_ambiente();

  int descritor_da_trava = -1;
  if (montagem_.instancia_unica) {
    auto posse = tomar_trava(nome_da_trava(g_get_user_data_dir()));
    if (!posse) {
      registrar("[instancia] esta abertura sobe sem a trava de instancia unica: " + posse.erro());
    } else if (std::holds_alternative<Secundaria>(*posse)) {
      // The first copy brings its window forward; this one ends here.
      std::_Exit(0);
    } else {
      descritor_da_trava = std::get<Primaria>(*posse).descritor;
    }
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    const char* tela = std::getenv("DISPLAY");
    return erro(std::string("o GTK nao abriu a tela (DISPLAY=") + (tela ? tela : "") + ")");
  }
  fila_ = std::make_unique<FilaDoGtk>();
  g_set_prgname(kIdentificador);
  g_set_application_name(kNomeDoProduto);

  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCssDoFundo, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  // Nothing of the page is kept on disk: its assets are compiled in.
  contexto_ = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(contexto_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(contexto_, kEsquema, &Ponte::servir, this, nullptr);
  WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(contexto_);
  // Secure: module scripts, fonts and images load as from https. CORS-enabled:
  // the pages' module scripts are fetched in CORS mode from their own origin.
  // Not "local": local schemes get an opaque origin and the module scripts stop loading.
  webkit_security_manager_register_uri_scheme_as_secure(seguranca, kEsquema);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, kEsquema);
#ifdef ORVAN_AUTOMACAO
  webkit_web_context_set_automation_allowed(contexto_, TRUE);
  g_signal_connect(contexto_, "automation-started", G_CALLBACK(automacao_comecou), this);
#endif

  Janela& splash = criar_janela("splash", "splash.html", 440, 300, 0u << kBitsDoCanal, nullptr);
  Janela& principal = criar_janela("main", nullptr, 900, 600, 1u << kBitsDoCanal, splash.vista);
  carregar_depois_do_splash(splash.vista, principal.vista, kPaginaPrincipal);

  if (descritor_da_trava >= 0) vigiar_trava(descritor_da_trava);
  if (montagem_.preparar) montagem_.preparar(*this);
  return feito;
}

int CascoGtk::rodar() {
  if (!fila_) return 1;
  gtk_main();
  return codigo_de_saida_;
}

}  // namespace orvan::casco_gtk
