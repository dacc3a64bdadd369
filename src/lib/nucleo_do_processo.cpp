/*
 * Builds the core from the compiled settings and the executable's path; without that path, the
 * folder becomes the working directory and the file stays empty.
 */
#include "lib/nucleo.hpp"
#include "plataforma/plataforma.hpp"

namespace orvan {

Nucleo* criar_nucleo_do_processo() {
  auto* nucleo = new Nucleo();
  nucleo->definicoes = definicoes_compiladas();
  auto exe = plataforma::executavel_atual();
  if (exe) {
    nucleo->exe_do_launcher = *exe;
    nucleo->pasta_do_launcher = exe->parent_path();
  } else {
    nucleo->pasta_do_launcher = ".";
  }
  return nucleo;
}

}  // namespace orvan
