// Stand-in entry point while this build has no window shell: the launcher
// runs its core headless, reading requests from standard input.
#include <cstdlib>
#include <iostream>

#include "lib/iniciar.hpp"
#include "nucleo/casco_nucleo.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  std::cerr << "orvan-launcher: este build nao tem janelas; rodando o nucleo sem janelas (JSON Lines na entrada)\n";
  auto opcoes = orvan::nucleo::ler_opcoes(argumentos);
  if (!opcoes) return 2;
  auto* nucleo = new orvan::Nucleo();
  nucleo->definicoes = orvan::definicoes_compiladas();
  if (auto exe = orvan::plataforma::executavel_atual()) {
    nucleo->exe_do_launcher = *exe;
    nucleo->pasta_do_launcher = exe->parent_path();
  }
  orvan::nucleo::CascoNucleo casco(*opcoes, std::cin, std::cout, nucleo->execucao);
  int codigo = orvan::run(opcoes->argumentos_do_run, *nucleo, casco);
  std::cout.flush();
  std::_Exit(codigo);
}
