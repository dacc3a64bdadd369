// An event's emission says whether its reader got it: the line written, or
// the output's failure as an error for the caller to log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "casco_sem_tela/casco_sem_tela.hpp"
#include "nucleo/execucao.hpp"

namespace orvan::casco_sem_tela {
namespace {

TEST(Emitir, EntregaALinhaOuDizQueASaidaFalhou) {
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  Execucao execucao;
  auto opcoes = ler_opcoes({});
  ASSERT_TRUE(opcoes.ok());

  std::ostringstream boa;
  CascoSemTela entrega(*opcoes, tubo[0], boa, execucao);
  EXPECT_TRUE(entrega.emitir("jogo-fechou", Json::parse(R"({"codigo":null})")).ok());
  EXPECT_EQ(boa.str(), "{\"evento\":\"jogo-fechou\",\"payload\":{\"codigo\":null}}\n");

  std::ostream sem_destino(nullptr);  // every write fails, as on a closed standard output
  CascoSemTela perde(*opcoes, tubo[0], sem_destino, execucao);
  auto r = perde.emitir("jogo-fechou", Json::parse(R"({"codigo":0})"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "a saida do casco sem tela nao aceitou a linha");
  close(tubo[0]);
  close(tubo[1]);
}

}  // namespace
}  // namespace orvan::casco_sem_tela
