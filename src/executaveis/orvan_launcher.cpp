// orvan-launcher: the launcher with its GTK + WebKitGTK windows.
#include <cstdlib>

#include "casco_gtk/casco_gtk.hpp"
#include "casco_gtk/variante.hpp"
#include "executaveis/composicao.hpp"
#include "executaveis/copia_do_jogador.hpp"
#include "nucleo/iniciar.hpp"
#include "registro/registro.hpp"

int main(int argc, char** argv) {
  // Before anything else: this may become the player's copy of the launcher.
  const auto copia = orvan::usar_a_copia_do_jogador(argv);
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  auto* nucleo = orvan::compor_o_processo();
  if (copia)
    nucleo->antes_do_casco.push_back(
        [pasta = copia->string()] { orvan::registrar("[abertura] copia do jogador em " + pasta); });
  auto* casco =
      new orvan::casco_gtk::CascoGtk(orvan::casco_gtk::recursos_compilados(), orvan::casco_gtk::politica_de_seguranca(),
                                     orvan::casco_gtk::variante_do_launcher());
  int codigo = orvan::run(argumentos, *nucleo, *casco);
  // Command and splash threads may still run: end without destructors under them.
  std::_Exit(codigo);
}
