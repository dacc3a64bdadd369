// Compiled once per executable, with that executable's build settings.
#include "nucleo/definicoes.hpp"

#ifndef ORVAN_PORTAL
#error "ORVAN_PORTAL must be set by the build"
#endif

namespace orvan {

Definicoes definicoes_compiladas() {
  return Definicoes{ORVAN_PORTAL, ORVAN_UPDATE, ORVAN_CHAVE_PUBLICA, ORVAN_GOOGLE, ORVAN_SEM_TROCA != 0};
}

}  // namespace orvan
