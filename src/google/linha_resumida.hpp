#pragma once
// A log line that a local flood could repeat without end: written at once
// when it has not been written for a while, else counted and written later
// as one line with the count, so a flood cannot rotate the log away.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "plataforma/relogio.hpp"

namespace orvan::google {

class LinhaResumida {
 public:
  LinhaResumida(std::string mensagem, std::chrono::milliseconds janela)
      : mensagem_(std::move(mensagem)), janela_(janela) {}

  // One more time at `agora`.
  void anotar(plataforma::Instante agora);
  // Writes the times held back once `janela` has passed since the last line.
  void escrever_vencidas(plataforma::Instante agora);
  // Writes the times held back now.
  void escrever_todas();

 private:
  void escrever(plataforma::Instante agora);

  std::string mensagem_;
  std::chrono::milliseconds janela_;
  std::optional<plataforma::Instante> ultima_;  // when the last line was written
  uint64_t pendentes_ = 0;
};

}  // namespace orvan::google
