#pragma once
// Clocks.
#include <chrono>
#include <cstdint>

namespace orvan::plataforma {

// Wall clock as whole seconds since 1970 (never negative) and the monotonic clock.
int64_t segundos_utc();  // safe in a signal handler
using Instante = std::chrono::steady_clock::time_point;
inline Instante agora_monotonico() { return std::chrono::steady_clock::now(); }

}  // namespace orvan::plataforma
