/*
 * Turns the game's running state into a reason to refuse editing, and spells the reasons in two
 * ways: one for log lines, one for the dialog's JSON.
 */
#include "configuracao/impedimento.hpp"

#include "configuracao/idioma_do_jogo.hpp"
#include "registro/registro.hpp"

namespace orvan::configuracao {

std::string_view nome_de_depuracao(Impedimento impedimento) {
  switch (impedimento) {
    case Impedimento::JogoAberto:
      return "JogoAberto";
    case Impedimento::SemComoConferir:
      return "SemComoConferir";
    case Impedimento::Ilegivel:
      return "Ilegivel";
    case Impedimento::Invalida:
      return "Invalida";
    case Impedimento::Gravacao:
      return "Gravacao";
  }
  // Reached only by a value outside the enumeration, since the switch returns for all five
  // enumerators.
  return "Ilegivel";
}

std::string_view nome_para_a_tela(Impedimento impedimento) {
  switch (impedimento) {
    case Impedimento::JogoAberto:
      return "jogo_aberto";
    case Impedimento::SemComoConferir:
      return "sem_como_conferir";
    case Impedimento::Ilegivel:
      return "ilegivel";
    case Impedimento::Invalida:
      return "invalida";
    case Impedimento::Gravacao:
      return "gravacao";
  }
  return "ilegivel";
}

std::optional<Impedimento> impedimento_do_jogo() {
  switch (estado_do_jogo()) {
    case EstadoDoJogo::Rodando:
      return Impedimento::JogoAberto;
    // Not knowing blocks as firmly as a running game, under its own reason. This is the one
    // outcome logged here; the caller gets no other trace of the failed query.
    case EstadoDoJogo::Desconhecido:
      registrar("[configuracao] a lista de processos nao veio");
      return Impedimento::SemComoConferir;
    case EstadoDoJogo::Parado:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace orvan::configuracao
