#include "splash/comandos_do_splash.hpp"

#include "lib/registro.hpp"
#include "splash/ajuste_da_janela.hpp"
#include "splash/troca.hpp"

namespace orvan {

namespace {

splash::Prazos prazos_de(const Nucleo& nucleo) { return {nucleo.teto_do_splash, nucleo.splash_minimo}; }

}  // namespace

void registrar_comandos_do_splash(Nucleo& nucleo) {
  // Abertura is created by start-up just before the shell; read it at call time.
  nucleo.comandos.registrar("splash_pronto", [&nucleo](const Argumentos& args) {
    if (!nucleo.abertura) return Resposta::ok(nullptr);
    splash::Abertura& abertura = *nucleo.abertura;
    Casco& casco = args.casco();
    // Held while the splash is shown, so it cannot appear during or after the hand-over.
    std::lock_guard trava(abertura.trava);
    if (std::holds_alternative<splash::NaoApareceu>(abertura.estado) && casco.existe("splash")) {
      if (auto r = casco.mostrar("splash"))
        abertura.estado = splash::Apareceu{plataforma::agora_monotonico()};
      else
        registrar("[splash] o splash nao apareceu: " + r.erro());
    }
    return Resposta::ok(nullptr);
  });

  nucleo.comandos.registrar("tela_pronta", [&nucleo](const Argumentos& args) {
    Casco& casco = args.casco();
    splash::ajustar_a_area_util(casco);
    if (nucleo.abertura)
      splash::iniciar_troca(*nucleo.abertura, casco, splash::Motivo::PrincipalPronta, prazos_de(nucleo));
    return Resposta::ok(nullptr);
  });

  nucleo.iniciar_teto_do_splash = [&nucleo](Casco& casco) {
    if (nucleo.abertura) splash::iniciar_troca(*nucleo.abertura, casco, splash::Motivo::Teto, prazos_de(nucleo));
  };
}

}  // namespace orvan
