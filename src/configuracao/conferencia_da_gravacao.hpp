#pragma once
// The last check before a save writes the game's settings file: the new text
// must read, to our own reader and to a JSON parser, as the old file with the
// asked changes and nothing else changed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuracao/arquivo_de_configuracao.hpp"

namespace orvan::configuracao {

struct Mudanca;

// What would read differently, in the log's words; nothing when the new text
// keeps everything but the changes. `lido` is our reader's map of `antes`,
// which the caller already has. A JSON parser is asked only when it can read
// the old file (ours is more tolerant).
std::optional<std::string> o_que_a_gravacao_mudaria(std::string_view antes, const MapaDeConfiguracao& lido,
                                                    const std::vector<Mudanca>& mudancas, std::string_view depois);

}  // namespace orvan::configuracao
