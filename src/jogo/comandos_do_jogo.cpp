/*
 * Puts jogar and jogo_aberto in the command table over one shared environment, which the second
 * overload builds from the process-wide vault, exe record and flag. Each command's lambda holds a
 * share, so the environment lives as long as either stays registered.
 */
#include "jogo/comandos_do_jogo.hpp"

namespace orvan::jogo {

void registrar_comandos_do_jogo(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoJogo> ambiente) {
  tabela.registrar("jogar", [ambiente](const Argumentos& args) {
    Casco& casco = args.casco();
    // The watch keeps a copy of this emitter after the command has answered, so the shell must
    // outlive the game's watch thread.
    auto r = jogar(*ambiente,
                   [&casco](const std::string& evento, const Json& carga) { return casco.emitir(evento, carga); });
    return r ? Resposta::ok(Json(*r)) : Resposta::falha(r.erro());
  });
  tabela.registrar("jogo_aberto",
                   [ambiente](const Argumentos&) { return Resposta::ok(Json(ambiente->aberto->load())); });
}

void registrar_comandos_do_jogo(Nucleo& nucleo, GanchosDoJogo ganchos) {
  auto ambiente = std::make_shared<AmbienteDoJogo>();
  ambiente->origem = nucleo.definicoes.portal;
  ambiente->cofre = cofre_do_processo();
  ambiente->pasta_do_launcher = nucleo.pasta_do_launcher;
  ambiente->medido = &atualizacao::exe_medido_do_processo();
  ambiente->aberto = &jogo_aberto_do_processo();
  ambiente->antes_de_abrir = std::move(ganchos.antes_de_abrir);
  ambiente->antes_do_bilhete = std::move(ganchos.antes_do_bilhete);
  registrar_comandos_do_jogo(nucleo.comandos, std::move(ambiente));
}

}  // namespace orvan::jogo
