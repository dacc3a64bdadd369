#pragma once
// The run time for commands: an elastic pool of threads. A task never waits
// behind another: when no worker is idle a new one starts, and idle workers
// leave after a while. Blocking work (files, digests, network, the browser
// wait) therefore runs in place on its task's own worker.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace orvan {

class Execucao {
 public:
  explicit Execucao(std::chrono::milliseconds ociosidade = std::chrono::seconds(30));
  ~Execucao();  // waits for the tasks in flight
  Execucao(const Execucao&) = delete;
  Execucao& operator=(const Execucao&) = delete;

  void lancar(std::function<void()> tarefa);
  // Blocks until no task is queued or running.
  void esperar_todas();

 private:
  void trabalhar();

  const std::chrono::milliseconds ociosidade_;
  mutable std::mutex trava_;
  std::condition_variable tem_tarefa_;
  std::condition_variable ficou_livre_;
  std::deque<std::function<void()>> fila_;
  size_t ociosos_ = 0;
  size_t vivos_ = 0;
  size_t em_curso_ = 0;
  bool encerrando_ = false;
};

}  // namespace orvan
