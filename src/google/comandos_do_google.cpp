// entrar_com_google and cancelar_google in the command table.
#include "google/entrada_com_google.hpp"

namespace orvan::google {

// Both handlers hold the same environment, so a cancel reaches the attempts that a running sign-in
// registered in its shared Tentativas.
void registrar_comandos_do_google(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoGoogle> ambiente) {
  tabela.registrar("entrar_com_google", [ambiente](const Argumentos& args) {
    Casco& casco = args.casco();
    auto conta = entrar_com_google(*ambiente, [&casco](const std::string& url) { return casco.abrir(url); });
    if (!conta) return Resposta::falha(para_json(conta.erro()));
    // Null tells the page that the sign-in ended without an account and without a failure to show.
    return Resposta::ok(*conta ? para_json(**conta) : Json(nullptr));
  });
  tabela.registrar("cancelar_google", [ambiente](const Argumentos&) {
    cancelar_google(*ambiente);
    return Resposta::ok(nullptr);
  });
}

void registrar_comandos_do_google(Nucleo& nucleo) {
  // Filled in while still mutable; the handlers then receive it as const and share it.
  auto ambiente = std::make_shared<AmbienteDoGoogle>();
  ambiente->portal.origem = nucleo.definicoes.portal;
  ambiente->portal.cofre = cofre_do_processo();
  ambiente->google = nucleo.definicoes.google;
  ambiente->idioma = [] { return configuracao::idioma_do_jogo(); };
  registrar_comandos_do_google(nucleo.comandos, std::move(ambiente));
}

}  // namespace orvan::google
