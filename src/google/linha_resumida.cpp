#include "google/linha_resumida.hpp"

#include "registro/registro.hpp"

namespace orvan::google {

void LinhaResumida::anotar(plataforma::Instante agora) {
  ++pendentes_;
  escrever_vencidas(agora);
}

void LinhaResumida::escrever_vencidas(plataforma::Instante agora) {
  if (pendentes_ == 0 || (ultima_ && agora - *ultima_ < janela_)) return;
  escrever(agora);
}

void LinhaResumida::escrever_todas() {
  if (pendentes_ > 0) escrever(plataforma::agora_monotonico());
}

void LinhaResumida::escrever(plataforma::Instante agora) {
  // A single time reads as the plain line; more carry their count.
  registrar(pendentes_ == 1 ? mensagem_ : mensagem_ + " (" + std::to_string(pendentes_) + " vezes)");
  pendentes_ = 0;
  ultima_ = agora;
}

}  // namespace orvan::google
