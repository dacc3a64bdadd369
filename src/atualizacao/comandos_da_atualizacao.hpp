#pragma once
#include "nucleo/nucleo.hpp"

namespace orvan {
// atualizar_jogo.
void registrar_comandos_da_atualizacao(Nucleo& nucleo);
}  // namespace orvan
