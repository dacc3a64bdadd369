#pragma once
#include "lib/nucleo.hpp"

namespace orvan {
// atualizar_jogo.
void registrar_comandos_da_atualizacao(Nucleo& nucleo);
}  // namespace orvan
