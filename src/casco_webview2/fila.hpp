#pragma once
// Work for the window thread. Every window and web view call of the shell
// runs there; other threads post to it, in order, or post and wait. Posting
// is a message to a message-only window of that thread.
#include <windows.h>

#include <memory>

#include "base/resultado.hpp"
#include "casco_comum/fila_de_tarefas.hpp"

namespace orvan::casco_webview2 {

class FilaDaJanela : public casco_comum::FilaDeTarefas {
 public:
  // Call on the thread that runs the message loop.
  static Resultado<std::unique_ptr<FilaDaJanela>> criar();
  ~FilaDaJanela() override;

 private:
  FilaDaJanela() = default;
  bool agendar() override;
  static LRESULT CALLBACK procedimento(HWND, UINT, WPARAM, LPARAM);

  HWND janela_ = nullptr;
};

}  // namespace orvan::casco_webview2
