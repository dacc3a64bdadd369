#include "configuracao/comandos_da_configuracao.hpp"

#include <thread>

#include "configuracao/gravacao_da_configuracao.hpp"
#include "configuracao/idioma_do_jogo.hpp"
#include "configuracao/leitura_da_configuracao.hpp"
#include "plataforma/fios.hpp"

namespace orvan {

void registrar_comandos_da_configuracao(Nucleo& nucleo) {
  // The page's language: read afresh on every call, so a language changed in
  // the game or in the settings dialog shows at the next call. Never fails.
  nucleo.comandos.registrar("idioma_da_tela", [](const Argumentos&) {
    return Resposta::ok(Json(std::string(configuracao::codigo_do_idioma_do_jogo())));
  });

  nucleo.comandos.registrar("ler_configuracao", [](const Argumentos& args) {
    return Resposta::ok(configuracao::ler_configuracao(args.casco().monitores_conectados()));
  });

  nucleo.comandos.registrar("gravar_configuracao", [](const Argumentos& args) {
    auto objeto = args.objeto("mudancas");
    if (!objeto) return Resposta::do_casco(objeto.erro());
    auto mudancas = configuracao::ler_mudancas(*objeto);
    if (!mudancas)
      return Resposta::do_casco("argumento mudancas invalido no comando gravar_configuracao: " + mudancas.erro());
    auto recusa = configuracao::gravar_configuracao(*mudancas, args.casco().monitores_conectados());
    if (!recusa) return Resposta::ok(nullptr);
    return Resposta::falha(Json{{"motivo", configuracao::nome_para_a_tela(*recusa)}});
  });

  // A save cut short leaves its temporary file; it goes at start, off the
  // start-up path.
  nucleo.ao_preparar.push_back([](Casco&) { plataforma::novo_fio(configuracao::limpar_sobra_da_gravacao).detach(); });
}

}  // namespace orvan
