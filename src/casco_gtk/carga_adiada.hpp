#pragma once
// Loading the windows' pages, the main one after the splash.
typedef struct _WebKitWebView WebKitWebView;

namespace orvan::casco_gtk {

inline constexpr const char* kPaginaPrincipal = "index.html";

// Loads `pagina` ("splash.html") of the application's origin.
void carregar(WebKitWebView* vista, const char* pagina);

// Loads `pagina` into `vista` once `splash` has loaded its page (or failed,
// or lost its web process). A view already navigated by then (WebDriver
// drives the main view) keeps its page.
void carregar_depois_do_splash(WebKitWebView* splash, WebKitWebView* vista, const char* pagina);

}  // namespace orvan::casco_gtk
