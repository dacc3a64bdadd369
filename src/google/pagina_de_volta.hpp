#pragma once
// What the browser gets back on the loopback port, in the game's language.
#include <string>
#include <string_view>

#include "configuracao/idioma_do_jogo.hpp"

namespace orvan::google {

std::string_view pagina_de_volta(configuracao::IdiomaDoJogo idioma);
// The whole HTTP reply around `pagina`.
std::string resposta_http(std::string_view pagina);

}  // namespace orvan::google
