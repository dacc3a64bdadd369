#pragma once
// A private X display for tests of the real windows: Xvfb on a free display
// number it picks itself (-displayfd), ended with the test.
#include <functional>
#include <memory>
#include <string>

#include "apoio/processo_filho.hpp"

namespace orvan::teste {

class TelaVirtual {
 public:
  TelaVirtual(int largura = 1280, int altura = 800);
  const std::string& display() const { return display_; }
  pid_t pid() const { return xvfb_ ? xvfb_->pid() : -1; }  // ":N", empty when Xvfb did not start
  // Captures the screen rectangle as raw RGB bytes (ImageMagick's import).
  std::string capturar(int x, int y, int largura, int altura) const;

  // For a test that runs the shell in its own process: GTK opens this display.
  void usar_neste_processo() const;
  // Such a test's event loop must fail it, not hang it: after `segundos` the
  // display ends and the process aborts (no destructors run then, so the
  // display is ended here). `antes` runs first, to say what was stuck. Gives
  // the GLib source, to remove once the loop has returned.
  unsigned abortar_se_o_laco_passar_de(unsigned segundos, std::function<void()> antes = {}) const;

 private:
  std::unique_ptr<ProcessoFilho> xvfb_;
  std::string display_;
};

}  // namespace orvan::teste
