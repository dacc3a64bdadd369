#pragma once
// A credential store: one secret per (service, user), kept by the operating
// system between runs. Implementations must allow calls from several threads.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan {

struct FalhaDaCredencial {
  // True when the store itself could not be reached (no service, keyring
  // locked, not set up); false for an error of the operation. A delete that
  // finds the entry behind a lock is an error of the operation: the entry
  // would come back once the store is unlocked.
  bool indisponivel = false;
  std::string texto;  // the store's error text, for the log only
};

class Credenciais {
 public:
  virtual ~Credenciais() = default;

  // The secret, or nothing when there is no such entry.
  virtual Resultado<std::optional<std::string>, FalhaDaCredencial> ler(std::string_view servico,
                                                                       std::string_view usuario) = 0;
  // Creates or replaces the entry.
  virtual Feito<FalhaDaCredencial> gravar(std::string_view servico, std::string_view usuario,
                                          std::string_view segredo) = 0;
  // Removing an entry that does not exist is a success. None of the calls
  // unlocks the store or asks the user anything.
  virtual Feito<FalhaDaCredencial> apagar(std::string_view servico, std::string_view usuario) = 0;
};

// The operating system's store (Secret Service on Linux). Connecting happens
// on first use, so making it never fails.
std::shared_ptr<Credenciais> credenciais_do_sistema();

}  // namespace orvan
