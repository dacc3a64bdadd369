// orvan-nucleo: the launcher's core behind a shell without windows.
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "lib/iniciar.hpp"
#include "lib/registro.hpp"
#include "nucleo/casco_nucleo.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  auto opcoes = orvan::nucleo::ler_opcoes(argumentos);
  if (!opcoes) {
    std::cerr << "orvan-nucleo: " << opcoes.erro() << "\n";
    return 2;
  }
  auto* nucleo = new orvan::Nucleo();  // lives until the process ends: detached threads use it
  nucleo->definicoes = orvan::definicoes_compiladas();
  auto exe = orvan::plataforma::executavel_atual();
  if (exe) nucleo->exe_do_launcher = *exe;
  nucleo->pasta_do_launcher = opcoes->pasta_do_launcher.value_or(exe ? exe->parent_path() : std::filesystem::path("."));
  if (opcoes->teto_do_splash) nucleo->teto_do_splash = *opcoes->teto_do_splash;
  if (opcoes->splash_minimo) nucleo->splash_minimo = *opcoes->splash_minimo;
  if (opcoes->espera_do_anterior) nucleo->espera_do_anterior = *opcoes->espera_do_anterior;

  orvan::nucleo::CascoNucleo casco(*opcoes, std::cin, std::cout, nucleo->execucao);
  int codigo = orvan::run(opcoes->argumentos_do_run, *nucleo, casco);
  std::cout.flush();
  // Splash threads may still sleep: end without running destructors under them.
  std::_Exit(codigo);
}
