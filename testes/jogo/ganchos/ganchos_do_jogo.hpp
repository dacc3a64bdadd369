#pragma once
// Hooks of the test build orvan-nucleo-jogo, set from its command line:
//   --antes-de-abrir-renomear FROM TO   renames FROM over TO between the
//                                       game's check and its start
//   --antes-do-bilhete-esperar FILE     before the ticket is written, says
//                                       "--antes-do-bilhete-esperar: esperando
//                                       FILE" on stderr and waits (at most
//                                       10 s) until FILE exists
#include <functional>
#include <string>
#include <vector>

namespace orvan::teste {

struct GanchosDeTeste {
  std::function<void()> antes_de_abrir;
  std::function<void()> antes_do_bilhete;
};

// Takes these options out of `argumentos`, leaving the others in order.
GanchosDeTeste tirar_ganchos_do_jogo(std::vector<std::string>& argumentos);

}  // namespace orvan::teste
