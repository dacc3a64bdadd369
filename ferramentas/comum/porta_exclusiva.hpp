// Servers on a fixed port must own it (the tests' and the demo's). httplib's default socket options
// include SO_REUSEPORT, with which a second server binds the same port and the
// kernel splits the connections between the two: a run beside another
// one on that port would see part of its requests vanish. Without it the
// second bind fails, and says so.
// The fixed ports are below 32768, outside Linux's ephemeral range (32768-60999):
// an outgoing connection that drew the same local port and lingers in TIME_WAIT
// makes the bind fail even with SO_REUSEADDR (seen as EADDRINUSE with no listener).
#pragma once

#include <httplib.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace orvan::ferramentas {

inline void porta_exclusiva(httplib::Server& servidor) {
  servidor.set_socket_options([](socket_t s) {
    int sim = 1;
#ifdef _WIN32
    // Windows' SO_REUSEADDR would let a second server take the port; the
    // exclusive option is what "owning the port" means there.
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&sim), sizeof sim);
#else
    // Still reusable at once after a previous run's connections (TIME_WAIT).
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
#endif
  });
}

}  // namespace orvan::ferramentas
