#pragma once
// The hand-over from the splash to the main window. Several hand-over threads
// may run at once (the ceiling and one per "main page ready"); the state's
// mutex and a re-check after every sleep make exactly one of them act.
#include <chrono>
#include <string>

#include "nucleo/casco.hpp"
#include "plataforma/relogio.hpp"
#include "splash/abertura.hpp"

namespace orvan::splash {

enum class Motivo { Teto, PrincipalPronta };
std::string texto_do_motivo(Motivo motivo);

struct Prazos {
  std::chrono::milliseconds teto{8000};    // the main window shows at the latest this long after start
  std::chrono::milliseconds minimo{1000};  // the splash stays on screen at least this long
};

// How long a hand-over thread must still wait before acting, seen from `agora`.
std::chrono::nanoseconds espera_da_troca(const EstadoDoSplash& estado, plataforma::Instante inicio,
                                         plataforma::Instante agora, Motivo motivo, const Prazos& prazos);

// Runs the hand-over loop on the calling thread; returns once it is done (by
// this or another thread).
void trocar(Abertura& abertura, Casco& casco, Motivo motivo, Prazos prazos);

// Starts `trocar` on a short-lived thread of its own.
void iniciar_troca(Abertura& abertura, Casco& casco, Motivo motivo, Prazos prazos);

}  // namespace orvan::splash
