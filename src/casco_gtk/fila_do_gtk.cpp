#include "casco_gtk/fila_do_gtk.hpp"

#include <glib.h>

namespace orvan::casco_gtk {

bool FilaDoGtk::agendar() {
  // Always a deferred source (g_main_context_invoke would run at once on the
  // GTK thread, inside the caller).
  g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&FilaDoGtk::ao_acordar), this, nullptr);
  return true;
}

int FilaDoGtk::ao_acordar(void* fila) {
  static_cast<FilaDoGtk*>(fila)->drenar();
  return G_SOURCE_REMOVE;
}

}  // namespace orvan::casco_gtk
