#pragma once
// The ISO 639-1 name of a Windows language identifier's primary language.
#include <string>

namespace orvan::plataforma {

// "pt" for 0x0416 and 0x0816, "es" for 0x0c0a, ...; "" when the identifier
// names no language of its own (a neutral primary language such as the
// custom-locale identifiers 0x0c00 and 0x1400) or Windows knows no name.
std::string nome_do_idioma(unsigned short identificador);

}  // namespace orvan::plataforma
