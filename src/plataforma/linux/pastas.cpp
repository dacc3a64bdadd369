/*
 * Finds the user's data and configuration folders from the XDG variables, then from HOME, counting
 * an empty variable as unset.
 */
#include "plataforma/pastas.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orvan::plataforma {

namespace {
// With only HOME=/home/u set, the data folder becomes /home/u/.local/share.
std::optional<fs::path> xdg_ou_home(const char* variavel, const char* sob_home) {
  if (const char* v = std::getenv(variavel); v && *v) return fs::path(v);
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / sob_home;
  return std::nullopt;
}
}  // namespace

std::optional<fs::path> pasta_local() { return xdg_ou_home("XDG_DATA_HOME", ".local/share"); }
std::optional<fs::path> pasta_roaming() { return xdg_ou_home("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> pasta_local_conhecida() {
  if (auto p = pasta_local()) return p;
  passwd pw{};
  passwd* achado = nullptr;
  char buf[4096];
  // getpwuid_r also returns 0 when the user has no entry, so achado must be checked too.
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &achado) != 0 || !achado || !pw.pw_dir || !*pw.pw_dir)
    return std::nullopt;
  return fs::path(pw.pw_dir) / ".local/share";
}

}  // namespace orvan::plataforma
