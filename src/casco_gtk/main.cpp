// orvan-launcher: the launcher with its GTK + WebKitGTK windows.
#include <cstdlib>

#include "casco_gtk/casco_gtk.hpp"
#include "lib/iniciar.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  auto* nucleo = new orvan::Nucleo();  // lives until the process ends: detached threads use it
  nucleo->definicoes = orvan::definicoes_compiladas();
  auto exe = orvan::plataforma::executavel_atual();
  if (exe) {
    nucleo->exe_do_launcher = *exe;
    nucleo->pasta_do_launcher = exe->parent_path();
  } else {
    nucleo->pasta_do_launcher = ".";
  }
  auto* casco = new orvan::casco_gtk::CascoGtk();
  int codigo = orvan::run(argumentos, *nucleo, *casco);
  // Command and splash threads may still run: end without destructors under them.
  std::_Exit(codigo);
}
