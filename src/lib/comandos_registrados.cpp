// Where each area wires its commands into the table.
#include "lib/comandos_do_registro.hpp"
#include "lib/nucleo.hpp"
#include "splash/comandos_do_splash.hpp"

namespace orvan {

void registrar_comandos(Nucleo& nucleo) {
  registrar_comandos_do_registro(nucleo);
  registrar_comandos_do_splash(nucleo);
}

}  // namespace orvan
