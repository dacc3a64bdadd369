#pragma once
// A private Secret Service for end-to-end tests: gnome-keyring with a fresh,
// unlocked login keyring in a temporary folder, on a D-Bus session of its own
// that activates nothing (ferramentas/comum/chaveiro_privado.sh), so the
// user's own keyring is never reached.
#include <memory>
#include <string>
#include <vector>

#include "apoio/processo_filho.hpp"

namespace orvan::teste {

// The argument vector that runs `comando` beside a private keyring, on that
// keyring's D-Bus session (it inherits DBUS_SESSION_BUS_ADDRESS).
std::vector<std::string> sob_chaveiro_privado(const std::vector<std::string>& comando);

// A private keyring kept up for the test's programs, which reach it through
// `barramento()`; ended with this object.
class ChaveiroPrivado {
 public:
  ChaveiroPrivado();  // waits up to 30 s for the keyring
  ~ChaveiroPrivado();
  ChaveiroPrivado(const ChaveiroPrivado&) = delete;
  ChaveiroPrivado& operator=(const ChaveiroPrivado&) = delete;

  // The session bus address; empty when the keyring did not come up.
  const std::string& barramento() const { return barramento_; }
  // What it said on standard error (why it did not come up).
  std::string erros() const { return processo_->texto(Fluxo::Erro); }

 private:
  std::unique_ptr<ProcessoFilho> processo_;
  std::string barramento_;
};

}  // namespace orvan::teste
