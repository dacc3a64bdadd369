/*
 * Reads the real-time clock as whole seconds, with times before 1970 given as 0.
 */
#include "plataforma/relogio.hpp"

#include <ctime>

namespace orvan::plataforma {

int64_t segundos_utc() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec < 0 ? 0 : static_cast<int64_t>(ts.tv_sec);
}

}  // namespace orvan::plataforma
