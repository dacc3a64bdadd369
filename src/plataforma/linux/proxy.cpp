#include "plataforma/proxy.hpp"

namespace orvan::plataforma {

// Linux keeps no proxy of the system's own apart from the environment,
// which libcurl reads by itself.
std::optional<ProxyDoSistema> proxy_do_sistema() { return std::nullopt; }

}  // namespace orvan::plataforma
