#pragma once
// An event's delivery to the windows, awaited by the thread that emitted it.
// Each window's page answers its delivery script with true when its bridge
// took the event; the emission succeeds when every open window's page did.
// Deliveries still pending when the UI loop ends fail then, so no emitting
// thread waits for a loop that will never run them.
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::casco_comum {

class Entrega {
 public:
  // On the UI thread, before any window answers: how many windows were sent
  // the event. None fails the delivery at once.
  void esperar_janelas(std::size_t quantas);
  // One window's answer: `recebeu` is whether its page took the event;
  // `falha` the web view's error text when the script did not run.
  void janela_respondeu(const std::string& rotulo, bool recebeu, const std::string& falha = {});
  // Ends the delivery with `motivo` unless it has already ended.
  void falhar(const std::string& motivo);

  // Waits for the outcome. Never on the UI thread.
  Feito<> aguardar();

 private:
  void concluir(Feito<> resultado);  // with trava_ held

  std::mutex trava_;
  std::promise<Feito<>> promessa_;
  bool concluida_ = false;
  std::size_t faltam_ = 0;
  std::string falhas_;
};

class EntregasDoEvento {
 public:
  // A new delivery, or an error once the UI loop has ended.
  Resultado<std::shared_ptr<Entrega>> abrir();
  // On the UI thread as its loop ends: every pending delivery fails.
  void encerrar();

 private:
  std::mutex trava_;
  bool encerrado_ = false;
  std::vector<std::weak_ptr<Entrega>> pendentes_;
};

}  // namespace orvan::casco_comum
