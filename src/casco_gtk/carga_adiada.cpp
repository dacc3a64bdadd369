#include "casco_gtk/carga_adiada.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "casco_gtk/esquema.hpp"
#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

namespace {

// Both views share one web process, whose single thread would otherwise split
// its start between the two pages and put off the splash. The main page loads
// once the splash page has loaded (or failed, or lost its process); it still
// has the splash's time on screen to get ready.
struct CargaAdiada {
  Ref<WebKitWebView> vista;  // kept alive until the load starts
  std::string pagina;
  bool feita = false;
};

void fazer(CargaAdiada& c) {
  if (c.feita) return;
  c.feita = true;
  if (!webkit_web_view_get_uri(c.vista.get())) carregar(c.vista.get(), c.pagina.c_str());
}

}  // namespace

void carregar(WebKitWebView* vista, const char* pagina) {
  webkit_web_view_load_uri(vista, (std::string(kOrigem) + "/" + pagina).c_str());
}

void carregar_depois_do_splash(WebKitWebView* splash, WebKitWebView* vista, const char* pagina) {
  auto* c = new CargaAdiada{nova_ref(vista), pagina};
  // One closure owns the state; the second handler only borrows it and is
  // disconnected with it.
  g_signal_connect_data(
      splash, "load-changed", G_CALLBACK(+[](WebKitWebView* s, WebKitLoadEvent evento, gpointer dados) {
        if (evento != WEBKIT_LOAD_FINISHED) return;
        fazer(*static_cast<CargaAdiada*>(dados));
        g_signal_handlers_disconnect_by_data(s, dados);
      }),
      c, [](gpointer dados, GClosure*) { delete static_cast<CargaAdiada*>(dados); }, GConnectFlags(0));
  g_signal_connect(splash, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* s, WebKitWebProcessTerminationReason, gpointer dados) {
                     fazer(*static_cast<CargaAdiada*>(dados));
                     g_signal_handlers_disconnect_by_data(s, dados);
                   }),
                   c);
}

}  // namespace orvan::casco_gtk
