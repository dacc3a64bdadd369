/*
 * Splits the growing file into fixed steps and has a worker thread push them to the device. The
 * receiving thread queues steps and waits only when the queue passes its limit. One condition
 * variable signals both directions: new work for the worker, freed room for the receiver.
 */
#include "atualizacao/escrita_adiantada.hpp"

#include <system_error>

#include "plataforma/fios.hpp"

namespace orvan::atualizacao {

EscritaAdiantada::EscritaAdiantada(plataforma::Arquivo arquivo, uint64_t passo, size_t pendentes)
    : arquivo_(arquivo), passo_(passo), pendentes_(pendentes) {
  try {
    trabalhador_ = plataforma::novo_fio([this] { trabalhar(); });
  } catch (const std::system_error&) {
    // No thread to spare: each step is written back inline, which is slower
    // but as safe.
  }
}

EscritaAdiantada::~EscritaAdiantada() {
  if (!trabalhador_.joinable()) return;
  {
    std::lock_guard t(trava_);
    fim_ = true;
  }
  mudou_.notify_all();
  trabalhador_.join();
}

void EscritaAdiantada::recomecar_em(uint64_t posicao) { inicio_do_passo_ = posicao; }

void EscritaAdiantada::escrito_ate(uint64_t posicao) {
  // With 8 MiB steps from 0, reaching 20 MiB hands over two; the remaining 4 MiB wait for a later
  // call or the final flush.
  while (posicao >= inicio_do_passo_ + passo_) {
    Trecho t{inicio_do_passo_, passo_};
    inicio_do_passo_ += passo_;
    if (!trabalhador_.joinable()) {
      gravar(t);
      continue;
    }
    std::unique_lock trava(trava_);
    fila_.push_back(t);
    mudou_.notify_all();
    mudou_.wait(trava, [this] { return fila_.size() <= pendentes_; });
  }
}

void EscritaAdiantada::gravar(Trecho& t) {
  if (!t.iniciado) plataforma::adiantar_gravacao(arquivo_, t.inicio, t.tamanho);
  t.iniciado = true;
  plataforma::esperar_gravacao(arquivo_, t.inicio, t.tamanho);
}

void EscritaAdiantada::trabalhar() {
  std::unique_lock trava(trava_);
  for (;;) {
    mudou_.wait(trava, [this] { return fim_ || !fila_.empty(); });
    // Tested instead of fim_, so steps still queued at the end are finished before the thread
    // leaves.
    if (fila_.empty()) return;
    // Every waiting step goes to the device at once, so it always has work;
    // then the oldest is awaited.
    std::deque<Trecho> novos;
    for (auto& t : fila_)
      if (!t.iniciado) novos.push_back(t), t.iniciado = true;
    // A copy is used while the lock is released; the entry itself stays queued so that it still
    // counts against the limit.
    Trecho primeiro = fila_.front();
    trava.unlock();
    for (const auto& t : novos) plataforma::adiantar_gravacao(arquivo_, t.inicio, t.tamanho);
    plataforma::esperar_gravacao(arquivo_, primeiro.inicio, primeiro.tamanho);
    trava.lock();
    fila_.pop_front();
    mudou_.notify_all();
  }
}

}  // namespace orvan::atualizacao
