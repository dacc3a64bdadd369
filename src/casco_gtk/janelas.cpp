// The window table and the window operations of CascoGtk.
#include <gdk/gdkx.h>

#include <algorithm>

#include "casco_gtk/carga_adiada.hpp"
#include "casco_gtk/icone.hpp"
#include "casco_gtk/janela.hpp"
#include "casco_gtk/ponte.hpp"
#include "casco_gtk/vista.hpp"
#include "registro/registro.hpp"

namespace orvan::casco_gtk {

namespace {

std::string nao_existe(std::string_view rotulo) { return "janela " + std::string(rotulo) + " nao existe"; }

// GTK3 lets a non-resizable window grow to the web view's natural size and
// never shrink back; a resizable window pinned by min = max hints keeps the
// size we set and still cannot be resized by the user. Reproduced by
// Launcher.NumaTelaPequenaAJanelaPrincipalEncolheParaAAreaUtil (the window
// stays 900 x 600 on an 800 x 500 screen); GTK3 gets no more such changes,
// so this stays while the shell is GTK3.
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

// gtk_get_current_event() is empty inside the script message handler (the
// message comes from the web process after GTK has handled the press), so
// the drag started by the title bar uses a copy of the last press in the
// view. Not a bug but how the bridge works: this stays.
gboolean guardar_clique(GtkWidget*, GdkEventButton* e, gpointer dados) {
  static_cast<CascoGtk::Janela*>(dados)->ultimo_clique.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(e)));
  return FALSE;
}

void processo_da_pagina_caiu(WebKitWebView*, WebKitWebProcessTerminationReason motivo, gpointer dados) {
  auto* j = static_cast<CascoGtk::Janela*>(dados);
  registrar("[janela] o processo da pagina da janela " + j->rotulo + " terminou (" +
            (motivo == WEBKIT_WEB_PROCESS_CRASHED ? "falha" : "memoria") + ")");
}

}  // namespace

// The signal handlers reach the shell's private members through here.
struct Sinais {
  static gboolean ao_receber(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                             gpointer dados) {
    auto* j = static_cast<CascoGtk::Janela*>(dados);
    j->casco->receber(*j, valor, resposta);
    return TRUE;
  }
  static void ao_destruir(GtkWidget*, gpointer dados) {
    auto* j = static_cast<CascoGtk::Janela*>(dados);
    j->casco->esquecer(j->janela);
  }
};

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
    // Focus-stealing prevention: window managers ignore a request without a
    // real time stamp. Their rule, not a bug: this stays.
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

std::vector<MonitorConectado> CascoGtk::monitores_conectados() {
  if (!fila_) return {};
  return fila_->executar([] {
    std::vector<MonitorConectado> lista;
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return lista;
    // As Windows' MonitorFromPoint((0, 0), MONITOR_DEFAULTTOPRIMARY): a
    // display that names no primary has the one at (or nearest) the origin.
    GdkMonitor* principal = gdk_display_get_primary_monitor(d);
    if (!principal) principal = gdk_display_get_monitor_at_point(d, 0, 0);
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(d, i);
      const char* modelo = m ? gdk_monitor_get_model(m) : nullptr;
      if (!modelo || !*modelo) continue;  // no name to save it under
      GdkRectangle r{};
      gdk_monitor_get_geometry(m, &r);
      const int escala = gdk_monitor_get_scale_factor(m);
      lista.push_back({modelo,
                       {r.x * escala, r.y * escala, static_cast<uint32_t>(std::max(0, r.width * escala)),
                        static_cast<uint32_t>(std::max(0, r.height * escala))},
                       m == principal});
    }
    return lista;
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

WebKitWebView* CascoGtk::vista_para_o_driver() {
  Janela* j = achar("main");
  if (!j) return nullptr;
  // The driver wants the main page now, not after the splash.
  if (!webkit_web_view_get_uri(j->vista)) carregar(j->vista, kPaginaPrincipal);
  gtk_widget_show(j->janela);
  return j->vista;
}

// Closing a window while another is open hides it and takes it out of the
// table (it no longer exists for the core or the page) but keeps its view:
// destroying a view of the shared web process while the other page had calls
// in flight lost that page's replies. Reproduced by
// Ponte.ComandosCanaisEventosEJanelasPelaPaginaReal, which hangs when the
// view is destroyed here (6 runs in 10 on a busy 2-core machine, WebKitGTK
// 2.50.6; always as the splash page closes itself); the WebKitGTK bug behind
// it is not identified. Can go once that test, with the view destroyed, passes many
// runs in a row under load on a new WebKitGTK release. The last window is
// destroyed, which ends the event loop.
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

  j->vista = criar_vista(contexto_.get(), vizinha, base, variante_);
  g_signal_connect(webkit_web_view_get_user_content_manager(j->vista),
                   ("script-message-with-reply-received::" + std::string(kManipulador)).c_str(),
                   G_CALLBACK(&Sinais::ao_receber), j.get());
  g_signal_connect(j->vista, "button-press-event", G_CALLBACK(guardar_clique), j.get());
  g_signal_connect(j->vista, "web-process-terminated", G_CALLBACK(processo_da_pagina_caiu), j.get());
  // The web process starts with the first load: before the window and its
  // icons are made, so that it starts while they are.
  if (pagina) carregar(j->vista, pagina);

  GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  j->janela = janela;
  gtk_window_set_title(GTK_WINDOW(janela), "Orvan");
  aplicar_icone(GTK_WINDOW(janela));
  gtk_window_set_decorated(GTK_WINDOW(janela), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(janela), TRUE);
  fixar_tamanho(janela, largura, altura);
  gtk_window_set_position(GTK_WINDOW(janela), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(j->vista));
  gtk_widget_show(GTK_WIDGET(j->vista));  // the window itself stays hidden until the core shows it
  g_signal_connect(janela, "destroy", G_CALLBACK(&Sinais::ao_destruir), j.get());

  auto& ref = *j;
  janelas_[rotulo] = std::move(j);
  return ref;
}

}  // namespace orvan::casco_gtk
