#pragma once
// The commands of the game settings area.
#include "nucleo/nucleo.hpp"

namespace orvan {

void registrar_comandos_da_configuracao(Nucleo& nucleo);

}  // namespace orvan
