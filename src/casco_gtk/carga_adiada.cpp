#include "casco_gtk/carga_adiada.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "casco_gtk/esquema.hpp"
#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

namespace {

// Both views share one web process, whose single thread would otherwise split
// its time between the two pages while the splash still waits for its font and
// logo. The main page loads once the splash is on screen; it still has the
// splash's time on screen to get ready. A splash that never shows must not
// hold it back: a failed load or a lost web process start it at once, and it
// starts at the latest kPrazoDepoisDoSplashMs after the splash page loaded.
constexpr guint kPrazoDepoisDoSplashMs = 1500;

struct CargaAdiada {
  WebKitWebView* splash;     // kept by the shell until the end
  Ref<WebKitWebView> vista;  // kept alive until the load starts
  std::string pagina;
  guint prazo = 0;
};

// The first way in closes the others.
void desligar(CargaAdiada* c) {
  g_signal_handlers_disconnect_by_data(c->splash, c);
  if (c->prazo) g_source_remove(c->prazo);
  c->prazo = 0;
}

void concluir(CargaAdiada* c) {
  if (!webkit_web_view_get_uri(c->vista.get())) carregar(c->vista.get(), c->pagina.c_str());
  delete c;
}

void fazer(CargaAdiada* c) {
  desligar(c);
  concluir(c);
}

void ao_mudar_a_carga(WebKitWebView*, WebKitLoadEvent evento, gpointer dados) {
  auto* c = static_cast<CargaAdiada*>(dados);
  if (evento != WEBKIT_LOAD_FINISHED || c->prazo) return;
  c->prazo = g_timeout_add(
      kPrazoDepoisDoSplashMs,
      [](gpointer d) -> gboolean {
        auto* c = static_cast<CargaAdiada*>(d);
        c->prazo = 0;  // this source ends by returning
        fazer(c);
        return G_SOURCE_REMOVE;
      },
      c);
}

// The first draw of the splash's view comes once its page is on screen. The
// load starts after that frame, not inside it.
gboolean ao_desenhar(GtkWidget*, cairo_t*, gpointer dados) {
  auto* c = static_cast<CargaAdiada*>(dados);
  desligar(c);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer d) -> gboolean {
        concluir(static_cast<CargaAdiada*>(d));
        return G_SOURCE_REMOVE;
      },
      c, nullptr);
  return FALSE;
}

}  // namespace

void carregar(WebKitWebView* vista, const char* pagina) {
  webkit_web_view_load_uri(vista, (std::string(kOrigem) + "/" + pagina).c_str());
}

void carregar_depois_do_splash(WebKitWebView* splash, WebKitWebView* vista, const char* pagina) {
  auto* c = new CargaAdiada{splash, nova_ref(vista), pagina};
  g_signal_connect(splash, "load-changed", G_CALLBACK(ao_mudar_a_carga), c);
  g_signal_connect_after(splash, "draw", G_CALLBACK(ao_desenhar), c);
  g_signal_connect(splash, "load-failed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer d) -> gboolean {
                     fazer(static_cast<CargaAdiada*>(d));
                     return FALSE;
                   }),
                   c);
  g_signal_connect(splash, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer d) {
                     fazer(static_cast<CargaAdiada*>(d));
                   }),
                   c);
}

}  // namespace orvan::casco_gtk
