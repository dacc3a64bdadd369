// The launcher WebKitWebDriver may drive, for the end-to-end tests; never a
// release. The driver starts this launcher as its browser binary and asks
// for a browsing context: it gets the main window's view, loaded at once; the
// launcher opens no other windows.
#include <webkit2/webkit2.h>

#include "casco_gtk/casco_gtk.hpp"
#include "casco_gtk/posse_do_glib.hpp"
#include "casco_gtk/variante.hpp"

namespace orvan::casco_gtk {

namespace {

void automacao_comecou(WebKitWebContext*, WebKitAutomationSession* sessao, gpointer casco) {
  Guarda<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), "orvan-launcher");
  webkit_application_info_set_version(info.get(), 1, 0, 0);
  webkit_automation_session_set_application_info(sessao, info.get());
  g_signal_connect(sessao, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer c) {
                     return static_cast<CascoGtk*>(c)->vista_para_o_driver();
                   }),
                   casco);
}

}  // namespace

Variante variante_do_launcher() {
  Variante v;
  v.automacao = true;
  v.ao_criar_o_contexto = [](WebKitWebContext* contexto, CascoGtk& casco) {
    webkit_web_context_set_automation_allowed(contexto, TRUE);
    g_signal_connect(contexto, "automation-started", G_CALLBACK(automacao_comecou), &casco);
  };
  return v;
}

}  // namespace orvan::casco_gtk
