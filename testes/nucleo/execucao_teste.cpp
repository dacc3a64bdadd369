#include <gtest/gtest.h>

#include <future>

#include "nucleo/execucao.hpp"

namespace orvan {
namespace {

// A task that blocks must not hold back one started after it: the first
// waits for the second, which could never run behind it.
TEST(Execucao, TarefaLentaNaoSeguraAsSeguintes) {
  Execucao execucao(std::chrono::milliseconds(50));
  for (int rodada = 0; rodada < 3; ++rodada) {  // also with idle workers left from the round before
    std::promise<void> segunda_rodou;
    auto sinal = segunda_rodou.get_future().share();
    std::promise<void> primeira_terminou;
    execucao.lancar([sinal, &primeira_terminou] {
      sinal.wait();
      primeira_terminou.set_value();
    });
    execucao.lancar([&segunda_rodou] { segunda_rodou.set_value(); });
    ASSERT_EQ(primeira_terminou.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    execucao.esperar_todas();
  }
}

}  // namespace
}  // namespace orvan
