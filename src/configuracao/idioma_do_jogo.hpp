#pragma once
// The game's language and whether the game runs: what other areas ask of the
// game settings (portal locale, the page's language, the updater).
#include <string_view>

namespace orvan::configuracao {

enum class IdiomaDoJogo { Portugues, Ingles, Espanhol };

// "pt", "en", "es".
std::string_view codigo_do_idioma(IdiomaDoJogo idioma);

// The "general"/"lang" member of the game's settings file ("Por", "Eng",
// "Spn", case-sensitive); otherwise the user's interface language
// (Portuguese, Spanish, anything else English). Reads the file afresh on
// every call; blocking; never fails.
IdiomaDoJogo idioma_do_jogo();
// Same, as "pt", "en" or "es".
std::string_view codigo_do_idioma_do_jogo();

enum class EstadoDoJogo { Rodando, Parado, Desconhecido };

// Whether a process whose executable is named ORVAN.exe (ASCII case ignored)
// runs; Desconhecido when the process list cannot be had. Logs nothing.
EstadoDoJogo estado_do_jogo();

}  // namespace orvan::configuracao
