#pragma once
#include "nucleo/nucleo.hpp"

namespace orvan {
// registrar_da_tela and abrir_pasta_do_registro.
void registrar_comandos_do_registro(Nucleo& nucleo);
}  // namespace orvan
