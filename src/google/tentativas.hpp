#pragma once
// The Google sign-in attempts of this process: each gets a number, and a
// cancellation covers every attempt started before it.
#include <atomic>
#include <cstdint>

namespace orvan::google {

class Tentativas {
 public:
  // The new attempt's number (the first is 1).
  uint64_t nova() { return contador_de_entradas_.fetch_add(1) + 1; }
  bool cancelada(uint64_t numero) const { return canceladas_ate_.load() >= numero; }
  // Cancels every attempt started so far.
  void cancelar_todas() {
    uint64_t ate = contador_de_entradas_.load();
    uint64_t atual = canceladas_ate_.load();
    while (atual < ate && !canceladas_ate_.compare_exchange_weak(atual, ate)) {
    }
  }

 private:
  std::atomic<uint64_t> contador_de_entradas_{0};
  std::atomic<uint64_t> canceladas_ate_{0};
};

}  // namespace orvan::google
