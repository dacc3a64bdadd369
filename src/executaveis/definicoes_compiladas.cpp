// Compiled once per executable, with that executable's build settings.
#include "nucleo/definicoes.hpp"

#ifdef ORVAN_CHAVE_PUBLICA_GERADA
// Written at build time, when the key pair is made: defines ORVAN_CHAVE_PUBLICA.
#include "chave_publica_gerada.hpp"
#endif

#ifndef ORVAN_PORTAL
#error "ORVAN_PORTAL must be set by the build"
#endif

namespace orvan {

Definicoes definicoes_compiladas() {
  return Definicoes{ORVAN_PORTAL, ORVAN_UPDATE, ORVAN_CHAVE_PUBLICA, ORVAN_GOOGLE, ORVAN_SEM_TROCA != 0};
}

}  // namespace orvan
