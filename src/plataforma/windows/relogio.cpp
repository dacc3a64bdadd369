/*
 * Reads the system clock as whole seconds since 1970 in UTC, rounding down and giving 0 for a
 * clock set earlier.
 */
#include "plataforma/relogio.hpp"

#include <windows.h>

namespace orvan::plataforma {

int64_t segundos_utc() {
  FILETIME ft;
  ::GetSystemTimePreciseAsFileTime(&ft);
  // 100 ns ticks since 1601-01-01; 1970-01-01 is 11644473600 s later.
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // The same offset in ticks: 11644473600 * 10000000.
  constexpr uint64_t kDe1601a1970 = 116444736000000000ULL;
  return ticks < kDe1601a1970 ? 0 : static_cast<int64_t>((ticks - kDe1601a1970) / 10000000ULL);
}

}  // namespace orvan::plataforma
