#include "splash/comandos_do_splash.hpp"

#include <memory>

#include "plataforma/relogio.hpp"
#include "registro/registro.hpp"
#include "splash/ajuste_da_janela.hpp"

namespace orvan {

namespace {

// The area's share of the process: the deadlines, and the start-up state once
// start-up has reached the shell (commands cannot run before that).
struct Splash {
  splash::Prazos prazos;
  std::unique_ptr<splash::Abertura> abertura;
};

}  // namespace

void registrar_comandos_do_splash(Nucleo& nucleo, splash::Prazos prazos) {
  // Never freed, like the core: hand-over threads may sleep until the process ends.
  auto* area = new Splash{prazos, nullptr};

  nucleo.antes_do_casco.push_back(
      [area] { area->abertura = std::make_unique<splash::Abertura>(plataforma::agora_monotonico()); });

  nucleo.comandos.registrar("splash_pronto", [area](const Argumentos& args) {
    if (!area->abertura) return Resposta::ok(nullptr);
    splash::Abertura& abertura = *area->abertura;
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

  nucleo.comandos.registrar("tela_pronta", [area](const Argumentos& args) {
    Casco& casco = args.casco();
    splash::ajustar_a_area_util(casco);
    if (area->abertura) splash::iniciar_troca(*area->abertura, casco, splash::Motivo::PrincipalPronta, area->prazos);
    return Resposta::ok(nullptr);
  });

  nucleo.ao_preparar.push_back([area](Casco& casco) {
    if (area->abertura) splash::iniciar_troca(*area->abertura, casco, splash::Motivo::Teto, area->prazos);
  });
}

}  // namespace orvan
