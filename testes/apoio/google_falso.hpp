#pragma once
// Google's side of the sign-in for tests: a fake consent page that checks the
// launcher's authorisation address and sends the browser back to the
// loopback port, a browser that follows that redirect over real sockets, and
// the portal's two Google routes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apoio/portal_falso.hpp"
#include "comum/consentimento_google.hpp"

namespace httplib {
class Server;
}

namespace orvan::teste {

using ferramentas::s256;

class AutorizacaoFalsa {
 public:
  // Aceitar: back with a code; Recusar: back with error=access_denied;
  // Ficar: the player stays on the consent page (200, no redirect).
  enum class Modo { Aceitar, Recusar, Ficar };
  // Port 0 picks a free one.
  explicit AutorizacaoFalsa(uint16_t porta = 0);
  ~AutorizacaoFalsa();
  AutorizacaoFalsa(const AutorizacaoFalsa&) = delete;
  AutorizacaoFalsa& operator=(const AutorizacaoFalsa&) = delete;

  std::string origem() const;  // "http://127.0.0.1:<porta>"
  void modo(Modo m);

  struct Pedido {
    std::string client_id, redirect_uri, state, code_challenge;
    std::string code;  // the code it sent back (empty when refused)
  };
  std::vector<Pedido> pedidos() const;
  // Waits until `n` well-formed addresses have come; false after `limite`.
  bool esperar_pedidos(size_t n, std::chrono::milliseconds limite = std::chrono::seconds(10)) const;
  // What was wrong in the addresses it got (pairs, their order, their encoding).
  std::vector<std::string> falhas() const;
  // What is wrong in a token-exchange body against what it issued: an unknown
  // code, a verifier whose S256 is not that code's challenge, another redirect address.
  std::vector<std::string> falhas_da_troca(const std::string& corpo) const;

 private:
  std::unique_ptr<httplib::Server> servidor_;
  std::thread fio_;
  uint16_t porta_ = 0;
  mutable std::mutex trava_;
  mutable std::condition_variable chegou_;
  Modo modo_ = Modo::Aceitar;
  std::vector<Pedido> pedidos_;
  std::vector<std::string> falhas_;
};

// Like a browser: GET `endereco`, then the address its redirect names.
struct Navegacao {
  int status = 0;  // of the last reply; 0 when none came
  std::string corpo;
  std::string erro;
};
Navegacao navegar(const std::string& endereco);

// The portal's Google routes: the client id, and an exchange that sets
// "orvan_conta=<cookie>" (no cookie when empty) with `corpo`.
void rotas_do_google(PortalFalso& portal, const std::string& client_id, const std::string& cookie,
                     const std::string& corpo = R"({"passwordInvalidated":false})");

}  // namespace orvan::teste
