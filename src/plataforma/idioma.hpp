#pragma once
// The language of the user's desktop.
#include <string>

namespace orvan::plataforma {

// Primary language of the user's UI, as a lower-case ISO 639-1 code ("pt", "es", ...).
std::string idioma_da_interface();

}  // namespace orvan::plataforma
