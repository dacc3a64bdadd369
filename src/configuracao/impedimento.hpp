#pragma once
// Why the settings dialog opens locked or a save is refused.
#include <optional>
#include <string_view>

namespace orvan::configuracao {

enum class Impedimento { JogoAberto, SemComoConferir, Ilegivel, Invalida, Gravacao };
std::string_view nome_de_depuracao(Impedimento impedimento);  // "JogoAberto"
std::string_view nome_para_a_tela(Impedimento impedimento);   // "jogo_aberto"

// The game-running check as a refusal: JogoAberto, SemComoConferir (after its
// log line) or none.
std::optional<Impedimento> impedimento_do_jogo();

}  // namespace orvan::configuracao
