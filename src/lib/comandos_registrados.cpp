// Where each area wires its commands into the table.
#include "lib/comandos_do_registro.hpp"
#include "lib/nucleo.hpp"

namespace orvan {

void registrar_comandos(Nucleo& nucleo) {
  registrar_comandos_do_registro(nucleo);
}

}  // namespace orvan
