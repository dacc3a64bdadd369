#pragma once
// The demo's stand-in for Google's consent page and the portal's Google
// routes: the launcher opens the page in the system browser, the player
// clicks "Allow" or "Deny", and the browser goes back to the launcher's
// loopback address with a code (or an error) and the launcher's state.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace orvan::demo {

class PortalDemo;

inline constexpr const char* kContaDoGoogle = "google@demo.orvan";

class ConsentimentoDemo {
 public:
  explicit ConsentimentoDemo(PortalDemo& portal) : portal_(portal) {}
  void montar(httplib::Server& servidor);

 private:
  using Relogio = std::chrono::steady_clock;
  struct Pedido {  // one consent page shown
    std::string redirect_uri, state, challenge;
  };
  struct Codigo {
    std::string redirect_uri, challenge;
    Relogio::time_point expira;
  };

  PortalDemo& portal_;
  std::mutex trava_;
  std::map<std::string, Pedido> pedidos_;
  std::map<std::string, Codigo> codigos_;
};

}  // namespace orvan::demo
