#pragma once
// Work for the window thread. Every window and web view call of the shell
// runs there; other threads post to it, in order, or post and wait. Posting
// is a message to a message-only window of that thread.
#include <windows.h>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

#include "base/resultado.hpp"

namespace orvan::casco_webview2 {

class FilaDaJanela {
 public:
  // Call on the thread that runs the message loop.
  static Resultado<std::unique_ptr<FilaDaJanela>> criar();
  ~FilaDaJanela();
  FilaDaJanela(const FilaDaJanela&) = delete;
  FilaDaJanela& operator=(const FilaDaJanela&) = delete;

  bool na_thread_da_janela() const { return std::this_thread::get_id() == thread_; }

  // Runs `tarefa` on the window thread, after every task posted before it.
  // Dropped once the message loop has ended.
  void postar(std::function<void()> tarefa);

  // Runs `f` on the window thread and hands back its result; at once when
  // called there. The caller must hold nothing the window thread waits for.
  template <class F>
  auto executar(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (na_thread_da_janela()) return f();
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
  FilaDaJanela() = default;
  static LRESULT CALLBACK procedimento(HWND, UINT, WPARAM, LPARAM);
  void drenar();

  HWND janela_ = nullptr;
  std::thread::id thread_;
  std::mutex trava_;
  std::deque<std::function<void()>> tarefas_;
  bool agendada_ = false;
};

}  // namespace orvan::casco_webview2
