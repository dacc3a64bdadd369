#pragma once
// Environment fixes a WebKitGTK program needs on some desktops, or that keep
// costs off its start, applied before GTK starts. A value the user set
// always wins.
#include <filesystem>

namespace orvan::casco_gtk {

// `raiz` is where /proc and /sys are looked for ("/"; tests give their own).
// `composicao`: WebKit's GPU compositing is on (see bench/README.md).
void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz = "/", bool composicao = false);

}  // namespace orvan::casco_gtk
