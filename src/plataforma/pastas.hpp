#pragma once
// Per-user folders of the operating system.
#include <filesystem>
#include <optional>

namespace orvan::plataforma {

namespace fs = std::filesystem;

// Per-user folders. Windows: LOCALAPPDATA / APPDATA. Linux: XDG_DATA_HOME or
// ~/.local/share, XDG_CONFIG_HOME or ~/.config. Absent when unset.
std::optional<fs::path> pasta_local();
std::optional<fs::path> pasta_roaming();
// The local data folder as the system knows it, even without the variables
// (the Windows known folder; here the account's home from the user database).
std::optional<fs::path> pasta_local_conhecida();

#ifdef _WIN32
// The folder an environment variable names; absent when unset or empty.
std::optional<fs::path> pasta_da_variavel(const wchar_t* nome);
#endif

}  // namespace orvan::plataforma
