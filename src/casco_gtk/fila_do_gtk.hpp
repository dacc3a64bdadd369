#pragma once
// Work for the GTK main thread. Every GTK and WebKit call of the shell runs
// there; other threads post to it, in order, or post and wait.
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace orvan::casco_gtk {

class FilaDoGtk {
 public:
  // Call on the thread that will run the GTK main loop.
  FilaDoGtk();
  bool na_thread_do_gtk() const { return std::this_thread::get_id() == thread_do_gtk_; }

  // Runs `tarefa` on the GTK thread, after every task posted before it.
  void postar(std::function<void()> tarefa);

  // Runs `f` on the GTK thread and hands back its result. On the GTK thread
  // itself it runs at once. The caller must hold nothing the GTK thread
  // may wait for.
  template <class F>
  auto executar(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (na_thread_do_gtk()) return f();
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

 private:
  static int drenar(void* fila);  // GSourceFunc
  std::thread::id thread_do_gtk_;
  std::mutex trava_;
  std::deque<std::function<void()>> tarefas_;
  bool agendada_ = false;
};

}  // namespace orvan::casco_gtk
