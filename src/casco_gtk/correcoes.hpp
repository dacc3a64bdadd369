#pragma once
// Environment fixes a WebKitGTK program needs on some desktops, or that keep
// costs off its start (and off WebKit's own processes), applied before GTK
// starts or the launcher starts a thread, and never taken out. A value the user set always
// wins. None reaches a program the launcher starts itself (the game, the
// player's browser): plataforma/ambiente.hpp.
#include <filesystem>
#include <optional>
#include <string>

namespace orvan::casco_gtk {

// `raiz` is where /proc and /sys are looked for ("/"; tests give their own).
// `composicao`: WebKit's GPU compositing is on (see bench/README.md).
// `fornecedores_egl`: libglvnd's list of EGL vendors with ours without a GPU
// first, when ours can be used (egl_sem_gpu.hpp).
void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz = "/", bool composicao = false,
                                   const std::optional<std::string>& fornecedores_egl = std::nullopt);

}  // namespace orvan::casco_gtk
