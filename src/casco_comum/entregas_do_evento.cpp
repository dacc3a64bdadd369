/*
 * Settles one promise per delivery from whichever comes first: the last window's answer, an
 * explicit failure or the end of the UI loop. The registry holds only weak references, so it can
 * fail the deliveries still alive without prolonging their lives.
 */
#include "casco_comum/entregas_do_evento.hpp"

#include <algorithm>

namespace orvan::casco_comum {

namespace {
constexpr const char* kLacoEncerrado = "o laco das janelas terminou antes da entrega";
}

void Entrega::esperar_janelas(std::size_t quantas) {
  std::lock_guard t(trava_);
  faltam_ = quantas;
  if (quantas == 0) concluir(erro("nenhuma janela aberta"));
}

void Entrega::janela_respondeu(const std::string& rotulo, bool recebeu, const std::string& falha) {
  std::lock_guard t(trava_);
  if (!recebeu) {
    if (!falhas_.empty()) falhas_ += "; ";
    falhas_ += "janela " + rotulo + ": " + (falha.empty() ? "a pagina nao tem a ponte" : falha);
  }
  // The check above 0 keeps a surplus answer from wrapping the unsigned count.
  if (faltam_ > 0 && --faltam_ == 0) concluir(falhas_.empty() ? Feito<>(feito) : Feito<>(erro(falhas_)));
}

void Entrega::falhar(const std::string& motivo) {
  std::lock_guard t(trava_);
  concluir(erro(motivo));
}

// The first outcome wins; a second set_value on the promise would throw.
void Entrega::concluir(Feito<> resultado) {
  if (concluida_) return;
  concluida_ = true;
  promessa_.set_value(std::move(resultado));
}

// Call once per delivery: a promise gives out its future a single time.
Feito<> Entrega::aguardar() { return promessa_.get_future().get(); }

Resultado<std::shared_ptr<Entrega>> EntregasDoEvento::abrir() {
  std::lock_guard t(trava_);
  if (encerrado_) return erro(kLacoEncerrado);
  std::erase_if(pendentes_, [](const std::weak_ptr<Entrega>& e) { return e.expired(); });
  auto entrega = std::make_shared<Entrega>();
  pendentes_.push_back(entrega);
  return entrega;
}

void EntregasDoEvento::encerrar() {
  std::vector<std::weak_ptr<Entrega>> pendentes;
  {
    std::lock_guard t(trava_);
    encerrado_ = true;
    // Emptied under the lock but failed after it is released, so the registry's lock is never held
    // while a delivery's is taken.
    pendentes.swap(pendentes_);
  }
  for (auto& p : pendentes)
    if (auto e = p.lock()) e->falhar(kLacoEncerrado);
}

}  // namespace orvan::casco_comum
