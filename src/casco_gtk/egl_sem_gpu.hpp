#pragma once
// Where the launcher's EGL vendor without a GPU (egl_sem_gpu/) is, if it can
// be used: its libglvnd description names our library, and the library loads
// and has libglvnd's entry point. A vendor that cannot load would leave
// WebKit's web process with no EGL at all, and WebKit ends a web process that
// finds none; so nothing is handed over unless both are whole.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::casco_gtk {

inline constexpr const char* kDescricaoDoEglSemGpu = "egl_sem_gpu.json";
inline constexpr const char* kBibliotecaDoEglSemGpu = "libEGL_orvan_sem_gpu.so";

// The folders looked in, in order: the private folder (lib/orvan) beside the
// running program's folder (a build tree, an unpacked package), then under
// /usr, where the package installs it (the player's own copy runs from the
// data folder).
std::vector<std::filesystem::path> pastas_do_egl_sem_gpu();

// The description's path in the first folder where both files are whole.
std::optional<std::filesystem::path> achar_egl_sem_gpu(const std::vector<std::filesystem::path>& pastas);

// Where libglvnd looks for vendors when not told: the system's own.
inline const std::vector<std::filesystem::path> kPastasDeFornecedoresDoSistema = {"/etc/glvnd/egl_vendor.d",
                                                                                  "/usr/share/glvnd/egl_vendor.d"};

// libglvnd's list of vendor descriptions: ours first, then the system's, in
// the order libglvnd itself would take them (folder by folder, by name). The
// system's stay behind ours so that a web process asking for what ours does
// not give (another platform, a libglvnd that refuses ours) gets the
// system's vendor, as without ours, rather than no EGL at all.
std::string fornecedores_com_o_sem_gpu(const std::filesystem::path& nossa,
                                       const std::vector<std::filesystem::path>& pastas_do_sistema);

// The list for this launcher, when our vendor is found whole.
std::optional<std::string> fornecedores_egl_sem_gpu();

}  // namespace orvan::casco_gtk
