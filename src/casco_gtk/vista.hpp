#pragma once
// A window's web view: the bridge script, the WebKit settings and the
// policies every view gets (only the app's own pages, no new windows, no
// zoom from the keyboard or the wheel, no context menu in release builds).
#include <cstdint>

#include "casco_gtk/variante.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orvan::casco_gtk {

// A new view (a floating reference, for a container to take). With
// `vizinha` it shares that view's web process; otherwise it is the first
// view of `contexto`. The bridge's message handler is registered on its own
// content manager (one per view: the reply signal does not say which view
// posted, so the manager tells).
WebKitWebView* criar_vista(WebKitWebContext* contexto, WebKitWebView* vizinha, uint32_t base_dos_canais,
                           const Variante& variante);

}  // namespace orvan::casco_gtk
