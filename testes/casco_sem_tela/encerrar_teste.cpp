// Ending on request (the self-update's last step): the shell stops reading
// its input with that input still open, lets the calls in flight answer, and
// rodar returns the requested code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <sstream>

#include "casco_sem_tela/casco_sem_tela.hpp"
#include "nucleo/execucao.hpp"

namespace orvan::casco_sem_tela {
namespace {

TEST(Encerrar, TerminaALeituraComAEntradaAbertaDepoisDasChamadasEmCurso) {
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  std::ostringstream saida;
  Execucao execucao;
  auto opcoes = ler_opcoes({});
  ASSERT_TRUE(opcoes.ok());
  CascoSemTela casco(*opcoes, tubo[0], saida, execucao);

  std::promise<bool> aceito;
  Montagem m;
  m.despachar = [&](Casco& c, std::string, Json, std::function<void(Resposta)> responder) {
    execucao.lancar([&c, &aceito, responder] {
      auto pedido = c.encerrar(7);
      aceito.set_value(pedido.ok());
      responder(pedido ? Resposta::ok("encerrando") : Resposta::do_casco(pedido.erro()));
    });
  };
  ASSERT_TRUE(casco.construir(std::move(m)).ok());
  const std::string pedido = "{\"id\":1,\"cmd\":\"atualizar_jogo\"}\n";
  ASSERT_EQ(write(tubo[1], pedido.data(), pedido.size()), static_cast<ssize_t>(pedido.size()));

  auto rodou = std::async(std::launch::async, [&] { return casco.rodar(); });
  const bool foi_aceito = aceito.get_future().get();
  // A shell that refused would read on forever: end its input so the test fails instead of hanging.
  if (!foi_aceito) close(tubo[1]);
  EXPECT_TRUE(foi_aceito);
  EXPECT_EQ(rodou.get(), 7);
  EXPECT_EQ(saida.str(), "{\"id\":1,\"ok\":\"encerrando\"}\n");
  if (foi_aceito) close(tubo[1]);
  close(tubo[0]);
}

}  // namespace
}  // namespace orvan::casco_sem_tela
