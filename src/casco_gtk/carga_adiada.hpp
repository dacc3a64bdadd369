#pragma once
// Loading the windows' pages, the main one after the splash.
typedef struct _WebKitWebView WebKitWebView;

namespace orvan::casco_gtk {

inline constexpr const char* kPaginaPrincipal = "index.html";

// Loads `pagina` ("splash.html") of the application's origin.
void carregar(WebKitWebView* vista, const char* pagina);

// Loads `pagina` into `vista` once `splash` has been drawn on screen, or at
// once when the splash's load fails or its web process ends, or at the latest
// 1.5 s after the splash's page has loaded. A view already navigated by then
// (WebDriver drives the main view) keeps its page.
void carregar_depois_do_splash(WebKitWebView* splash, WebKitWebView* vista, const char* pagina);

}  // namespace orvan::casco_gtk
