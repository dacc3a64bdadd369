#include "casco_gtk/vista.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "casco_gtk/esquema.hpp"
#include "casco_gtk/ponte.hpp"
#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

namespace {

constexpr GdkRGBA kFundo{13 / 255.0, 11 / 255.0, 10 / 255.0, 1.0};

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

// One settings object for every view of the process.
WebKitSettings* ajustes(const Variante& variante) {
  static WebKitSettings* s = [&] {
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
    // See the compositing note in the README of bench/: without a GPU the
    // compositor costs memory and start time for a page with no 3D.
    webkit_settings_set_hardware_acceleration_policy(s, variante.composicao
                                                            ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                            : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return s;
  }();
  return s;
}

}  // namespace

WebKitWebView* criar_vista(WebKitWebContext* contexto, WebKitWebView* vizinha, uint32_t base_dos_canais,
                           const Variante& variante) {
  Ref<WebKitUserContentManager> conteudo(webkit_user_content_manager_new());
  Guarda<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(script_da_ponte(base_dos_canais).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(conteudo.get(), script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(conteudo.get(),
                                                                         std::string(kManipulador).c_str(), nullptr);

  // The second view shares the first one's web process (and takes
  // is-controlled-by-automation from it).
  auto* vista =
      WEBKIT_WEB_VIEW(vizinha ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", vizinha, "user-content-manager",
                                             conteudo.get(), "settings", ajustes(variante), nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager",
                                             conteudo.get(), "settings", ajustes(variante),
                                             "is-controlled-by-automation", gboolean(variante.automacao), nullptr));
  webkit_web_view_set_background_color(vista, &kFundo);
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decidir), nullptr);
  g_signal_connect(vista, "create", G_CALLBACK(sem_janela_nova), nullptr);
  g_signal_connect(vista, "context-menu", G_CALLBACK(sem_menu), nullptr);
  g_signal_connect(vista, "scroll-event", G_CALLBACK(sem_zoom_na_roda), nullptr);
  g_signal_connect(vista, "key-press-event", G_CALLBACK(sem_zoom_no_teclado), nullptr);
  return vista;
}

}  // namespace orvan::casco_gtk
