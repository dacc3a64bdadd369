#pragma once
#include "lib/nucleo.hpp"

namespace orvan {
// splash_pronto and tela_pronta; also arms the ceiling hand-over that the
// setup hook starts.
void registrar_comandos_do_splash(Nucleo& nucleo);
}  // namespace orvan
