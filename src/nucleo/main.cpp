// orvan-nucleo: the launcher's core behind a shell without windows.
#include <cstdlib>
#include <iostream>

#include "lib/iniciar.hpp"
#include "nucleo/casco_nucleo.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  auto opcoes = orvan::nucleo::ler_opcoes(argumentos);
  if (!opcoes) {
    std::cerr << "orvan-nucleo: " << opcoes.erro() << "\n";
    return 2;
  }
  auto* nucleo = orvan::criar_nucleo_do_processo();
  if (opcoes->pasta_do_launcher) nucleo->pasta_do_launcher = *opcoes->pasta_do_launcher;
  if (opcoes->teto_do_splash) nucleo->teto_do_splash = *opcoes->teto_do_splash;
  if (opcoes->splash_minimo) nucleo->splash_minimo = *opcoes->splash_minimo;
  if (opcoes->espera_do_anterior) nucleo->espera_do_anterior = *opcoes->espera_do_anterior;

  orvan::nucleo::CascoNucleo casco(*opcoes, std::cin, std::cout, nucleo->execucao);
  int codigo = orvan::run(opcoes->argumentos_do_run, *nucleo, casco);
  std::cout.flush();
  // Splash threads may still sleep: end without running destructors under them.
  std::_Exit(codigo);
}
