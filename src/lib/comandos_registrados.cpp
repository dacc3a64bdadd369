// Where each area wires its commands into the table.
#include "atualizacao/comandos_da_atualizacao.hpp"
#include "lib/comandos_do_registro.hpp"
#include "lib/nucleo.hpp"

namespace orvan {

void registrar_comandos(Nucleo& nucleo) {
  registrar_comandos_do_registro(nucleo);
  registrar_comandos_da_atualizacao(nucleo);
}

}  // namespace orvan
