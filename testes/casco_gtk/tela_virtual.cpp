/*
 * Starts Xvfb as a child process and reads the display number from its standard output; the other
 * methods use that number to grab pixels or to point GTK at the display. The constructor reports
 * no failure itself, so callers check for an empty display first. usar_neste_processo only sets
 * environment variables, so it must run before GTK opens its display.
 */
#include "tela_virtual.hpp"

#include <glib.h>

#include <csignal>
#include <cstdlib>

#include "apoio/pasta_temporaria.hpp"

namespace orvan::teste {

TelaVirtual::TelaVirtual(int largura, int altura) {
  const std::string tela = std::to_string(largura) + "x" + std::to_string(altura) + "x24";
  xvfb_ = std::make_unique<ProcessoFilho>(
      std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", tela, "-nolisten", "tcp"});
  // Xvfb writes the display number once it accepts clients.
  auto linha = xvfb_->esperar(Fluxo::Saida, [](const std::string& l) { return !l.empty(); });
  if (linha) display_ = ":" + xvfb_->linhas(Fluxo::Saida)[*linha];
}

std::string TelaVirtual::capturar(int x, int y, int largura, int altura) const {
  PastaTemporaria pasta;
  const auto arquivo = pasta / "tela.rgb";
  // For 900 by 600 at 190,100 this gives "900x600+190+100"; at 8 bits a channel, that is 1,620,000
  // bytes of RGB.
  const std::string recorte =
      std::to_string(largura) + "x" + std::to_string(altura) + "+" + std::to_string(x) + "+" + std::to_string(y);
  ProcessoFilho import({"/usr/bin/import", "-display", display_, "-window", "root", "-crop", recorte, "-depth", "8",
                        "rgb:" + arquivo.string()});
  auto fim = import.esperar_fim();
  if (!fim || *fim != 0) return {};
  return ler_arquivo(arquivo);
}

void TelaVirtual::usar_neste_processo() const {
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
}

unsigned TelaVirtual::abortar_se_o_laco_passar_de(unsigned segundos, std::function<void()> antes) const {
  struct Prazo {
    pid_t xvfb;
    std::function<void()> antes;
  };
  // GLib holds the Prazo until the source is removed, then the last callback deletes it.
  return g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, segundos,
      [](gpointer dados) -> gboolean {
        auto* prazo = static_cast<Prazo*>(dados);
        if (prazo->antes) prazo->antes();
        kill(prazo->xvfb, SIGKILL);
        std::abort();
      },
      new Prazo{pid(), std::move(antes)}, [](gpointer dados) { delete static_cast<Prazo*>(dados); });
}

}  // namespace orvan::teste
