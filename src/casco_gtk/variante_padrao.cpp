// The release launcher.
#include "casco_gtk/variante.hpp"

namespace orvan::casco_gtk {

Variante variante_do_launcher() { return {}; }

}  // namespace orvan::casco_gtk
