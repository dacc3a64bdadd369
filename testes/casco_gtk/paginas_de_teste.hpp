#pragma once
// Small pages of a test's own, served by the real shell in place of the
// launcher's page.
#include <string>
#include <vector>

#include "casco_gtk/recursos.hpp"

namespace orvan::casco_gtk {

struct ArquivoDeTeste {
  std::string caminho, tipo, texto;
  std::vector<unsigned char> z;  // filled by tabela
};

// The shell's asset table for `arquivos`, which must outlive it.
std::vector<Recurso> tabela(std::vector<ArquivoDeTeste>& arquivos);

// An HTML page that runs the module script `script` (a path under the origin).
std::string pagina(const char* script);

}  // namespace orvan::casco_gtk
