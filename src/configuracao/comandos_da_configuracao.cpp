#include "configuracao/comandos_da_configuracao.hpp"

#include "configuracao/idioma_do_jogo.hpp"

namespace orvan {

void registrar_comandos_da_configuracao(Nucleo& nucleo) {
  // The page's language: read afresh on every call, so a language changed in
  // the game or in the settings dialog shows at the next call. Never fails.
  nucleo.comandos.registrar("idioma_da_tela", [](const Argumentos&) {
    return Resposta::ok(Json(std::string(configuracao::codigo_do_idioma_do_jogo())));
  });
}

}  // namespace orvan
