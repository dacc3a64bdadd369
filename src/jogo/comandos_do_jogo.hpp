#pragma once
// jogar and jogo_aberto in the command table.
#include <functional>

#include "jogo/jogar.hpp"
#include "nucleo/nucleo.hpp"

namespace orvan::jogo {

void registrar_comandos_do_jogo(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoJogo> ambiente);

// Hooks only test builds set (see AmbienteDoJogo).
struct GanchosDoJogo {
  std::function<void()> antes_de_abrir;
  std::function<void()> antes_do_bilhete;
};

// With the build's portal origin, the process vault, the measured-exe record
// and the game-open flag of this process.
void registrar_comandos_do_jogo(Nucleo& nucleo, GanchosDoJogo ganchos = {});

}  // namespace orvan::jogo
