#pragma once
// Environment fixes a WebKitGTK program needs on some desktops, applied
// before GTK starts. A value the user set always wins.
#include <filesystem>

namespace orvan::casco_gtk {

// `raiz` is where /proc and /sys are looked for ("/"; tests give their own).
void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz = "/");

}  // namespace orvan::casco_gtk
