/*
 * Runs tasks on detached threads that share one queue, its counters and one mutex. Threads cannot
 * be joined here, so the counters are what tells the destructor that the last one has left.
 */
#include "nucleo/execucao.hpp"

#include <thread>

#include "plataforma/fios.hpp"

namespace orvan {

Execucao::Execucao(std::chrono::milliseconds ociosidade) : ociosidade_(ociosidade) {}

Execucao::~Execucao() {
  std::unique_lock t(trava_);
  ficou_livre_.wait(t, [&] { return em_curso_ == 0; });
  // Set after the tasks end, so that the second wait covers idle workers, which wake, find the
  // queue empty and leave.
  encerrando_ = true;
  tem_tarefa_.notify_all();
  ficou_livre_.wait(t, [&] { return vivos_ == 0; });
}

void Execucao::lancar(std::function<void()> tarefa) {
  std::lock_guard t(trava_);
  fila_.push_back(std::move(tarefa));
  ++em_curso_;
  // Start a worker unless an idle one will take this task; queued tasks
  // never outnumber idle workers, so nothing waits behind a slow command.
  if (fila_.size() > ociosos_) {
    // Counted before the thread exists, so the destructor cannot miss it.
    ++vivos_;
    plataforma::novo_fio([this] { trabalhar(); }).detach();
  } else {
    tem_tarefa_.notify_one();
  }
}

void Execucao::trabalhar() {
  std::unique_lock t(trava_);
  for (;;) {
    if (fila_.empty()) {
      ++ociosos_;
      bool chegou = tem_tarefa_.wait_for(t, ociosidade_, [&] { return !fila_.empty() || encerrando_; });
      --ociosos_;
      if (!chegou || fila_.empty()) break;
    }
    auto tarefa = std::move(fila_.front());
    fila_.pop_front();
    t.unlock();
    tarefa();
    // Destroys the task's captures outside the lock and before the task counts as finished.
    tarefa = nullptr;
    t.lock();
    if (--em_curso_ == 0) ficou_livre_.notify_all();
  }
  if (--vivos_ == 0) ficou_livre_.notify_all();
}

void Execucao::esperar_todas() {
  std::unique_lock t(trava_);
  ficou_livre_.wait(t, [&] { return em_curso_ == 0; });
}

}  // namespace orvan
