#pragma once
// How start-up hands its pieces to a shell and gives it the main thread.
#include <functional>
#include <string>

#include "nucleo/casco.hpp"
#include "nucleo/comandos.hpp"

namespace orvan {

struct Montagem {
  // False when a previous launcher did not end in time: no guard this run.
  bool instancia_unica = true;
  // Runs in the first copy when a second copy starts.
  std::function<void(Casco&)> ao_segundo_lancamento;
  // The setup hook, run once while the shell starts, windows created hidden.
  std::function<void(Casco&)> preparar;
  // The command handler.
  std::function<void(Casco&, std::string nome, Json argumentos, std::function<void(Resposta)> responder)> despachar;
};

class ConstrutorDeCasco {
 public:
  virtual ~ConstrutorDeCasco() = default;
  // Builds the application. A second copy ends inside this call when another
  // holds the guard. An error is the shell's own text.
  virtual Feito<> construir(Montagem montagem) = 0;
  // Runs the event loop until the last window is gone; answers the exit code.
  virtual int rodar() = 0;
};

}  // namespace orvan
