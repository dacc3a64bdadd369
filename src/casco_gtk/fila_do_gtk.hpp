#pragma once
// The GTK main thread's task queue: woken through a GLib idle source.
#include "casco_comum/fila_de_tarefas.hpp"

namespace orvan::casco_gtk {

class FilaDoGtk : public casco_comum::FilaDeTarefas {
 public:
  // Call on the thread that will run the GTK main loop.
  FilaDoGtk() = default;

 private:
  bool agendar() override;
  static int ao_acordar(void* fila);  // GSourceFunc
};

}  // namespace orvan::casco_gtk
