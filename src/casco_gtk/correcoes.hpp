#pragma once
// Environment fixes a WebKitGTK program needs on real desktops and on
// display servers without a GPU. Applied before GTK starts.
namespace orvan::casco_gtk {

void aplicar_correcoes_de_ambiente();

}  // namespace orvan::casco_gtk
