#pragma once
// Where the launcher's EGL vendor without a GPU (egl_sem_gpu/) is, if it can
// be used: its libglvnd description names our library, and the library loads
// and has libglvnd's entry point. A vendor that cannot load would leave
// WebKit's web process with no EGL at all, and WebKit ends a web process that
// finds none; so nothing is handed over unless both are whole.
#include <filesystem>
#include <optional>
#include <vector>

namespace orvan::casco_gtk {

inline constexpr const char* kDescricaoDoEglSemGpu = "egl_sem_gpu.json";
inline constexpr const char* kBibliotecaDoEglSemGpu = "libEGL_orvan_sem_gpu.so";

// The folders looked in, in order: lib/orvan beside the running program's
// folder (a build tree, an unpacked package), then where the package
// installs it (the player's own copy runs from the data folder).
std::vector<std::filesystem::path> pastas_do_egl_sem_gpu();

// The description's path in the first folder where both files are whole.
std::optional<std::filesystem::path> achar_egl_sem_gpu(const std::vector<std::filesystem::path>& pastas);

}  // namespace orvan::casco_gtk
