#pragma once
// The start-up state shared by the splash commands and the hand-over threads.
#include <mutex>
#include <variant>

#include "plataforma/relogio.hpp"

namespace orvan::splash {

struct NaoApareceu {};
struct Apareceu {
  plataforma::Instante quando;
};
struct Trocado {};
using EstadoDoSplash = std::variant<NaoApareceu, Apareceu, Trocado>;

struct Abertura {
  explicit Abertura(plataforma::Instante inicio) : inicio(inicio) {}
  std::mutex trava;  // guards estado
  EstadoDoSplash estado = NaoApareceu{};
  const plataforma::Instante inicio;
};

}  // namespace orvan::splash
