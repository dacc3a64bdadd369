#include <gtest/gtest.h>

#include "plataforma/relogio.hpp"
#include "registro/limitador_da_tela.hpp"

namespace orvan {
namespace {

using namespace std::chrono_literals;

TEST(LimitadorDaTela, DezDeUmaVezDepoisUmaACadaSeisSegundos) {
  LimitadorDaTela limitador;
  const auto t0 = plataforma::Instante{} + 1h;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(limitador.aceitar(t0 + i * 1ms), 0u) << i;
  EXPECT_EQ(limitador.aceitar(t0 + 10ms), std::nullopt);
  EXPECT_EQ(limitador.aceitar(t0 + 11ms), std::nullopt);
  // About six seconds later one token has come back; the two refusals are told.
  EXPECT_EQ(limitador.aceitar(t0 + 11ms + 6s), 2u);
  EXPECT_EQ(limitador.aceitar(t0 + 11ms + 6s + 1ms), std::nullopt);
  EXPECT_EQ(limitador.aceitar(t0 + 11ms + 12s), 1u);
  // A long pause refills at most ten.
  const auto tarde = t0 + 1h;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(limitador.aceitar(tarde), 0u) << i;
  EXPECT_EQ(limitador.aceitar(tarde), std::nullopt);
}

TEST(LimitadorDaTela, MensagemCortadaEmQuinhentosCaracteres) {
  EXPECT_EQ(mensagem_da_tela("ola", 0), "[tela] ola");
  EXPECT_EQ(mensagem_da_tela("ola", 2), "[tela] (2 linhas da tela descartadas antes desta) ola");

  std::string texto;
  for (int i = 0; i < 300; ++i) texto += "é😀";  // 600 characters, 2 and 4 bytes each
  std::string esperado;
  for (int i = 0; i < 250; ++i) esperado += "é😀";
  EXPECT_EQ(mensagem_da_tela(texto, 0), "[tela] " + esperado);
  EXPECT_EQ(mensagem_da_tela(std::string(500, 'a'), 0), "[tela] " + std::string(500, 'a'));
}

}  // namespace
}  // namespace orvan
