#pragma once
// Write-back of a big file while it is still arriving. Each completed step is
// handed to the device by a worker thread, so the thread that receives the
// data does not wait for the device unless too many steps are still unwritten;
// the final flush then has only the last steps left.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "plataforma/arquivos.hpp"

namespace orvan::atualizacao {

class EscritaAdiantada {
 public:
  // `passo`: bytes per step; `pendentes`: steps that may wait for the device
  // before the writer waits too (bounds the file's unwritten part).
  EscritaAdiantada(plataforma::Arquivo arquivo, uint64_t passo, size_t pendentes);
  // Waits until the steps handed over are on the device.
  ~EscritaAdiantada();
  EscritaAdiantada(const EscritaAdiantada&) = delete;
  EscritaAdiantada& operator=(const EscritaAdiantada&) = delete;

  // The next bytes written go from `posicao` on (a new attempt, a truncation).
  void recomecar_em(uint64_t posicao);
  // The file now holds what was written up to `posicao`.
  void escrito_ate(uint64_t posicao);

 private:
  struct Trecho {
    uint64_t inicio, tamanho;
    bool iniciado = false;
  };
  void trabalhar();
  void gravar(Trecho& t);

  plataforma::Arquivo arquivo_;
  uint64_t passo_;
  size_t pendentes_;
  uint64_t inicio_do_passo_ = 0;
  std::mutex trava_;
  std::condition_variable mudou_;
  std::deque<Trecho> fila_;  // the front one is the worker's until it is popped
  bool fim_ = false;
  std::thread trabalhador_;  // not running: the steps are written inline
};

}  // namespace orvan::atualizacao
