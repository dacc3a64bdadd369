#pragma once
// The splash commands (splash_pronto, tela_pronta) and the ceiling thread.
#include "nucleo/nucleo.hpp"
#include "splash/troca.hpp"

namespace orvan {

// Makes the start-up state when start-up reaches the shell, registers the two
// commands and starts the ceiling from the setup hook. The state lives as long
// as the process (hand-over threads may outlive every caller).
void registrar_comandos_do_splash(Nucleo& nucleo, splash::Prazos prazos = {});

}  // namespace orvan
