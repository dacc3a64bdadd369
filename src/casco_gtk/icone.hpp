#pragma once
// The application icon, packed into the executable from icons/ and set on
// every window so the task bar and the window switcher show it.
#include <gtk/gtk.h>

#include <cstddef>
#include <span>

#include "casco_gtk/posse_do_glib.hpp"

namespace orvan::casco_gtk {

struct PngEmbutido {
  const unsigned char* dados;
  size_t tamanho;
};

// Generated at build time: the 32 and 128 px PNGs.
std::span<const PngEmbutido> icones_compilados();

// Decodes the packed PNGs into a list of GdkPixbuf; an entry that does not
// decode is left out.
ListaDeObjetos carregar_icones();

// Sets the icons on the window (a no-op when none decodes).
void aplicar_icone(GtkWindow* janela);

}  // namespace orvan::casco_gtk
