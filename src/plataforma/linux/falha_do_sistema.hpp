#pragma once
// The text of a failed system call: what was being done, then the system's
// own words for errno.
#include <cerrno>
#include <cstring>
#include <string>

namespace orvan::plataforma {

inline std::string falha_do_sistema(const std::string& onde, int e = errno) { return onde + ": " + std::strerror(e); }

}  // namespace orvan::plataforma
