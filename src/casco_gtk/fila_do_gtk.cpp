#include "casco_gtk/fila_do_gtk.hpp"

#include <glib.h>

namespace orvan::casco_gtk {

FilaDoGtk::FilaDoGtk() : thread_do_gtk_(std::this_thread::get_id()) {}

void FilaDoGtk::postar(std::function<void()> tarefa) {
  {
    std::lock_guard t(trava_);
    tarefas_.push_back(std::move(tarefa));
    if (agendada_) return;
    agendada_ = true;
  }
  // One source drains the whole queue, so tasks keep the order they were
  // posted in. Always a deferred source (g_main_context_invoke would run at
  // once on the GTK thread, inside the caller).
  g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&FilaDoGtk::drenar), this, nullptr);
}

int FilaDoGtk::drenar(void* dados) {
  auto* fila = static_cast<FilaDoGtk*>(dados);
  for (;;) {
    std::function<void()> tarefa;
    {
      std::lock_guard t(fila->trava_);
      if (fila->tarefas_.empty()) {
        fila->agendada_ = false;
        return G_SOURCE_REMOVE;
      }
      tarefa = std::move(fila->tarefas_.front());
      fila->tarefas_.pop_front();
    }
    tarefa();
  }
}

}  // namespace orvan::casco_gtk
