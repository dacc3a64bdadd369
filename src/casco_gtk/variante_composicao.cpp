// For bench/: the launcher with WebKit's GPU compositing left on, to weigh
// that choice again on new WebKit releases.
#include "casco_gtk/variante.hpp"

namespace orvan::casco_gtk {

Variante variante_do_launcher() {
  Variante v;
  v.composicao = true;
  return v;
}

}  // namespace orvan::casco_gtk
