/*
 * Keeps secrets in a map keyed by service and user, and lets a test choose how reads, writes and
 * deletes end. One mutex guards the entries, the chosen failures and the counters. One condition
 * variable serves both directions: a read announces that it has arrived, and soltar_leituras lets
 * the held reads go on.
 */
#include "apoio/credenciais_em_memoria.hpp"

namespace orvan::teste {

// The flag tells an unavailable store (true) from one that answered with a refusal (false).
FalhaDaCredencial CredenciaisEmMemoria::falha(Falha f, const char* operacao) {
  if (f == Falha::Indisponivel) return {true, std::string("armazem fora do ar (") + operacao + ")"};
  return {false, std::string("recusado pelo armazem (") + operacao + ")"};
}

Resultado<std::optional<std::string>, FalhaDaCredencial> CredenciaisEmMemoria::ler(std::string_view servico,
                                                                                   std::string_view usuario) {
  std::unique_lock trava(trava_);
  // Counted before the failure check, so refused reads count too; writes and deletes do the same.
  ++leituras_;
  ++presas_;
  mudou_.notify_all();
  // The wait gives up the mutex, so other operations and the test's own calls can run while this
  // read is held.
  mudou_.wait(trava, [&] { return !prender_; });
  --presas_;
  // Checked after the wait, so a failure chosen while the read was held applies to it.
  if (leitura_ != Falha::Nenhuma) return erro(falha(leitura_, "ler"));
  auto it = entradas_.find({std::string(servico), std::string(usuario)});
  // A missing entry is a success without a value, not a failure.
  if (it == entradas_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

Feito<FalhaDaCredencial> CredenciaisEmMemoria::gravar(std::string_view servico, std::string_view usuario,
                                                      std::string_view segredo) {
  std::lock_guard trava(trava_);
  ++gravacoes_;
  if (gravacao_ != Falha::Nenhuma) return erro(falha(gravacao_, "gravar"));
  entradas_[{std::string(servico), std::string(usuario)}] = std::string(segredo);
  return feito;
}

Feito<FalhaDaCredencial> CredenciaisEmMemoria::apagar(std::string_view servico, std::string_view usuario) {
  std::lock_guard trava(trava_);
  ++apagamentos_;
  if (apagamento_ != Falha::Nenhuma) return erro(falha(apagamento_, "apagar"));
  // Deleting an entry that does not exist succeeds as well.
  entradas_.erase({std::string(servico), std::string(usuario)});
  return feito;
}

void CredenciaisEmMemoria::falhar_leitura(Falha f) {
  std::lock_guard trava(trava_);
  leitura_ = f;
}
void CredenciaisEmMemoria::falhar_gravacao(Falha f) {
  std::lock_guard trava(trava_);
  gravacao_ = f;
}
void CredenciaisEmMemoria::falhar_apagamento(Falha f) {
  std::lock_guard trava(trava_);
  apagamento_ = f;
}

void CredenciaisEmMemoria::prender_leituras() {
  std::lock_guard trava(trava_);
  prender_ = true;
}
void CredenciaisEmMemoria::soltar_leituras() {
  std::lock_guard trava(trava_);
  prender_ = false;
  mudou_.notify_all();
}
bool CredenciaisEmMemoria::leitura_presa_em(std::chrono::milliseconds limite) {
  std::unique_lock trava(trava_);
  // A read that is not held raises and lowers presas_ without giving up the mutex, so it cannot be
  // seen here.
  return mudou_.wait_for(trava, limite, [&] { return presas_ > 0; });
}

std::optional<std::string> CredenciaisEmMemoria::entrada(const std::string& servico, const std::string& usuario) const {
  std::lock_guard trava(trava_);
  auto it = entradas_.find({servico, usuario});
  if (it == entradas_.end()) return std::nullopt;
  return it->second;
}
void CredenciaisEmMemoria::por_entrada(const std::string& servico, const std::string& usuario,
                                       const std::string& segredo) {
  std::lock_guard trava(trava_);
  entradas_[{servico, usuario}] = segredo;
}
int CredenciaisEmMemoria::leituras() const {
  std::lock_guard trava(trava_);
  return leituras_;
}
int CredenciaisEmMemoria::gravacoes() const {
  std::lock_guard trava(trava_);
  return gravacoes_;
}
int CredenciaisEmMemoria::apagamentos() const {
  std::lock_guard trava(trava_);
  return apagamentos_;
}

}  // namespace orvan::teste
