// Where each area wires its commands into the table.
#include "atualizacao/comandos_da_atualizacao.hpp"
#include "configuracao/comandos_da_configuracao.hpp"
#include "lib/comandos_do_registro.hpp"
#include "lib/nucleo.hpp"
#include "portal/comandos_do_portal.hpp"
#include "splash/comandos_do_splash.hpp"

namespace orvan {

void registrar_comandos(Nucleo& nucleo) {
  registrar_comandos_do_registro(nucleo);
  registrar_comandos_da_atualizacao(nucleo);
  registrar_comandos_da_configuracao(nucleo);
  registrar_comandos_do_splash(nucleo);
  registrar_comandos_do_portal(nucleo);
}

}  // namespace orvan
