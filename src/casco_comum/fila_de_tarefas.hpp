#pragma once
// Work for a shell's UI thread. Every window and web view call runs there;
// other threads post to it, in order, or post and wait. How the UI thread is
// woken is the shell's (`agendar`); the queue and its order are shared.
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace orvan::casco_comum {

class FilaDeTarefas {
 public:
  // Construct on the thread that runs the UI loop.
  FilaDeTarefas() : thread_(std::this_thread::get_id()) {}
  virtual ~FilaDeTarefas() = default;
  FilaDeTarefas(const FilaDeTarefas&) = delete;
  FilaDeTarefas& operator=(const FilaDeTarefas&) = delete;

  bool na_thread_da_fila() const { return std::this_thread::get_id() == thread_; }

  // Runs `tarefa` on the UI thread, after every task posted before it.
  void postar(std::function<void()> tarefa) {
    std::lock_guard t(trava_);
    tarefas_.push_back(std::move(tarefa));
    if (agendada_) return;
    // One wake-up drains the whole queue, so tasks keep the order they were
    // posted in. A wake-up that cannot be sent (the loop has ended) leaves
    // the tasks unrun.
    agendada_ = agendar();
  }

  // Runs `f` on the UI thread and hands back its result; at once when called
  // there. The caller must hold nothing the UI thread may wait for.
  template <class F>
  auto executar(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (na_thread_da_fila()) return f();
    auto promessa = std::make_shared<std::promise<R>>();
    auto futuro = promessa->get_future();
    postar([promessa, f = std::move(f)]() mutable {
      if constexpr (std::is_void_v<R>) {
        f();
        promessa->set_value();
      } else {
        promessa->set_value(f());
      }
    });
    return futuro.get();
  }

 protected:
  // Asks the UI loop to call drenar() later, never at once inside the
  // caller; false when it cannot. Called with the queue's lock held.
  virtual bool agendar() = 0;

  // On the UI thread: runs the tasks queued, including those they post.
  void drenar() {
    for (;;) {
      std::function<void()> tarefa;
      {
        std::lock_guard t(trava_);
        if (tarefas_.empty()) {
          agendada_ = false;
          return;
        }
        tarefa = std::move(tarefas_.front());
        tarefas_.pop_front();
      }
      tarefa();
    }
  }

 private:
  std::thread::id thread_;
  std::mutex trava_;
  std::deque<std::function<void()>> tarefas_;
  bool agendada_ = false;
};

}  // namespace orvan::casco_comum
