/*
 * Runs a command through dbus-run-session and the keyring script, and keeps one such session open
 * for as long as the object lives. The constructor reads the bus address from the child's output;
 * the destructor closes the child's input and waits for it to end.
 */
#include "apoio/chaveiro_privado.hpp"

#include <gtest/gtest.h>

namespace orvan::teste {

std::vector<std::string> sob_chaveiro_privado(const std::vector<std::string>& comando) {
  std::vector<std::string> argv = {"/usr/bin/dbus-run-session",
                                   "--config-file=" ORVAN_FONTE "/ferramentas/comum/sessao_sem_ativacao.conf", "--",
                                   "/bin/sh", ORVAN_FONTE "/ferramentas/comum/chaveiro_privado.sh"};
  argv.insert(argv.end(), comando.begin(), comando.end());
  return argv;
}

ChaveiroPrivado::ChaveiroPrivado()
    // The script prints the bus and holds it until its input closes.
    : processo_(std::make_unique<ProcessoFilho>(
          sob_chaveiro_privado({"/bin/sh", ORVAN_FONTE "/testes/apoio/barramento_aberto.sh"}))) {
  auto i = processo_->esperar_contendo(Fluxo::Saida, "pronto ", 0, std::chrono::seconds(30));
  // Drops the 7 characters of "pronto ", leaving the address; after a timeout barramento_ stays
  // empty.
  if (i) barramento_ = processo_->linhas(Fluxo::Saida)[*i].substr(7);
}

ChaveiroPrivado::~ChaveiroPrivado() {
  processo_->fechar_entrada();
  EXPECT_TRUE(processo_->esperar_fim(std::chrono::seconds(30)).has_value()) << "o chaveiro privado nao encerrou";
}

}  // namespace orvan::teste
