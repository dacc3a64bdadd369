#pragma once
// One of the shell's windows: a GTK toplevel holding a web view. Private to
// the shell's sources.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "casco_gtk/casco_gtk.hpp"
#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

struct CascoGtk::Janela {
  CascoGtk* casco = nullptr;
  std::string rotulo;
  GtkWidget* janela = nullptr;     // GTK owns toplevels until they are destroyed
  WebKitWebView* vista = nullptr;  // owned by the window
  uint32_t base_dos_canais = 0;
  int largura = 0;  // logical pixels, pinned by the geometry hints
  int altura = 0;
  Guarda<GdkEvent, gdk_event_free> ultimo_clique;  // for dragging from the page
};

}  // namespace orvan::casco_gtk
