/*
 * Decides when the splash gives way to the main window and carries out the change. iniciar_troca
 * starts a detached thread on trocar, which takes the state's lock, asks espera_da_troca for the
 * remaining wait, sleeps without the lock and looks again. The loop ends when fazer_a_troca has
 * acted or the state is already Trocado. The thread holds references, so the Abertura and the
 * Casco must outlive it.
 */
#include "splash/troca.hpp"

#include <algorithm>
#include <thread>

#include "plataforma/fios.hpp"
#include "plataforma/relogio.hpp"
#include "registro/registro.hpp"
#include "splash/ajuste_da_janela.hpp"

namespace orvan::splash {

namespace {

using std::chrono::nanoseconds;

int64_t ms_inteiros(nanoseconds d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Stops at zero, so a passed deadline gives no negative wait: 1000 ms less 400 ms leaves 600 ms,
// and less 1500 ms leaves 0.
nanoseconds resta(nanoseconds prazo, nanoseconds passado) {
  return passado < prazo ? prazo - passado : nanoseconds::zero();
}

// Under the state's lock, with the wait at zero.
void fazer_a_troca(Abertura& abertura, Casco& casco, Motivo motivo, plataforma::Instante agora) {
  std::string na_tela = "splash nunca apareceu";
  if (auto* a = std::get_if<Apareceu>(&abertura.estado))
    na_tela = "splash na tela por " + std::to_string(ms_inteiros(agora - a->quando)) + " ms";
  registrar("[splash] troca aos " + std::to_string(ms_inteiros(agora - abertura.inicio)) + " ms por " +
            texto_do_motivo(motivo) + "; " + na_tela);

  // Fitted before it is shown, so the window appears at its final size.
  ajustar_a_area_util(casco);
  if (casco.existe("main")) {
    if (auto r = casco.mostrar("main"); !r) registrar("[splash] a janela principal nao apareceu: " + r.erro());
    (void)casco.focar("main");
  }
  // Closed after the main window is shown, so that the screen is not left without a window in
  // between.
  if (casco.existe("splash")) {
    if (auto r = casco.fechar("splash"); !r) registrar("[splash] o splash nao fechou: " + r.erro());
  }
  // Final even when a window operation failed: a failed show is not retried.
  abertura.estado = Trocado{};
}

}  // namespace

std::string texto_do_motivo(Motivo motivo) { return motivo == Motivo::Teto ? "teto" : "principal pronta"; }

nanoseconds espera_da_troca(const EstadoDoSplash& estado, plataforma::Instante inicio, plataforma::Instante agora,
                            Motivo motivo, const Prazos& prazos) {
  if (std::holds_alternative<Trocado>(estado)) return nanoseconds::zero();
  const nanoseconds ate_o_teto = resta(prazos.teto, agora - inicio);
  // The ceiling ignores the splash's minimum time.
  if (motivo == Motivo::Teto) return ate_o_teto;
  const auto* apareceu = std::get_if<Apareceu>(&estado);
  if (!apareceu) return nanoseconds::zero();  // no splash to keep on screen
  // The ceiling wins over the minimum: with the default deadlines, a splash shown at 7500 ms and a
  // main page ready at 7800 ms leave min(200, 700), so the wait is 200 ms.
  return std::min(ate_o_teto, resta(prazos.minimo, agora - apareceu->quando));
}

void trocar(Abertura& abertura, Casco& casco, Motivo motivo, Prazos prazos) {
  for (;;) {
    std::unique_lock trava(abertura.trava);
    if (std::holds_alternative<Trocado>(abertura.estado)) return;
    const auto agora = plataforma::agora_monotonico();
    const nanoseconds espera = espera_da_troca(abertura.estado, abertura.inicio, agora, motivo, prazos);
    if (espera > nanoseconds::zero()) {
      // Sleep without the lock; the state is read again afterwards, another
      // thread may have done the hand-over meanwhile.
      trava.unlock();
      std::this_thread::sleep_for(espera);
      continue;
    }
    fazer_a_troca(abertura, casco, motivo, agora);
    return;
  }
}

void iniciar_troca(Abertura& abertura, Casco& casco, Motivo motivo, Prazos prazos) {
  plataforma::novo_fio([&abertura, &casco, motivo, prazos] { trocar(abertura, casco, motivo, prazos); }).detach();
}

}  // namespace orvan::splash
