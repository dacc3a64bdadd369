#pragma once
// The page assets live in casco_comum, shared with the Windows shell.
#include "casco_comum/recursos.hpp"

namespace orvan::casco_gtk {

using casco_comum::politica_de_seguranca;
using casco_comum::Recurso;
using casco_comum::recursos_compilados;
using casco_comum::responder_recurso;
using casco_comum::RespostaDeRecurso;

}  // namespace orvan::casco_gtk
