#pragma once
// orvan-nucleo's body: the core behind the headless shell, reading the shell's
// options from `argumentos`. A test build that composes the core differently
// calls it from its own main with `ajustar`; the product's main passes none.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "casco_sem_tela/casco_sem_tela.hpp"
#include "executaveis/composicao.hpp"
#include "nucleo/iniciar.hpp"

namespace orvan {

[[noreturn]] inline void rodar_o_nucleo_sem_tela(const std::vector<std::string>& argumentos,
                                                 const std::function<void(AjustesDoProcesso&)>& ajustar = {}) {
  auto opcoes = casco_sem_tela::ler_opcoes(argumentos);
  if (!opcoes) {
    std::cerr << "orvan-nucleo: " << opcoes.erro() << "\n";
    std::exit(2);
  }
  AjustesDoProcesso ajustes{
      opcoes->pasta_do_launcher, opcoes->teto_do_splash, opcoes->splash_minimo, opcoes->espera_do_anterior, {}, {}, {}};
  if (opcoes->sem_caminho_proprio)
    ajustes.executavel = [] { return Resultado<std::filesystem::path>(erro("--sem-caminho-proprio")); };
  if (ajustar) ajustar(ajustes);
  auto* nucleo = compor_o_processo(ajustes);

  casco_sem_tela::CascoSemTela casco(*opcoes, 0 /* standard input */, std::cout, nucleo->execucao);
  int codigo = run(opcoes->argumentos_do_run, *nucleo, casco);
  std::cout.flush();
  // Splash threads may still sleep: end without running destructors under them.
  std::_Exit(codigo);
}

}  // namespace orvan
