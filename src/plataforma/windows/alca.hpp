#pragma once
// A Windows handle closed when it goes out of scope.
#include <windows.h>

#include <utility>

namespace orvan::plataforma {

struct Alca {
  HANDLE h = nullptr;
  Alca() = default;
  explicit Alca(HANDLE x) : h(x) {}
  Alca(const Alca&) = delete;
  Alca& operator=(const Alca&) = delete;
  ~Alca() {
    if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  HANDLE soltar() { return std::exchange(h, nullptr); }
};

}  // namespace orvan::plataforma
