#pragma once
// A private X display for tests of the real windows: Xvfb on a free display
// number it picks itself (-displayfd), ended with the test.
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

 private:
  std::unique_ptr<ProcessoFilho> xvfb_;
  std::string display_;
};

}  // namespace orvan::teste
