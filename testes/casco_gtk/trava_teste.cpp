// The single-instance guard on real abstract sockets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>
#include <vector>

#include "casco_gtk/trava_de_instancia.hpp"

namespace orvan::casco_gtk {
namespace {

// A name no other run shares.
std::string nome_unico() {
  static std::atomic<int> n{0};
  return "orvan-teste-" + std::to_string(getpid()) + "-" + std::to_string(n++);
}

TEST(Trava, CincoCopiasAoMesmoTempoDaoUmaPrimariaQueOuveAsOutrasQuatro) {
  const std::string nome = nome_unico();
  std::barrier largada(5);
  std::vector<std::optional<Resultado<Posse>>> posses(5);
  std::vector<std::thread> copias;
  for (int i = 0; i < 5; ++i)
    copias.emplace_back([&, i] {
      largada.arrive_and_wait();
      posses[i].emplace(tomar_trava(nome));
    });
  for (auto& t : copias) t.join();

  int primarias = 0, secundarias = 0, descritor = -1;
  for (auto& p : posses) {
    ASSERT_TRUE(p->ok()) << p->erro();
    if (auto* primaria = std::get_if<Primaria>(&p->valor())) {
      ++primarias;
      descritor = primaria->descritor;
    } else {
      ++secundarias;
    }
  }
  ASSERT_EQ(primarias, 1);
  EXPECT_EQ(secundarias, 4);
  // Each later copy knocked once; the socket does not block when none is left.
  int batidas = 0;
  while (aceitar_segunda_copia(descritor)) ++batidas;
  EXPECT_EQ(batidas, 4);

  // A copy after that is told the same, and the guard goes with its holder.
  auto tarde = tomar_trava(nome);
  ASSERT_TRUE(tarde.ok());
  EXPECT_TRUE(std::holds_alternative<Secundaria>(*tarde));
  EXPECT_TRUE(aceitar_segunda_copia(descritor));
  close(descritor);
  auto depois = tomar_trava(nome);
  ASSERT_TRUE(depois.ok());
  ASSERT_TRUE(std::holds_alternative<Primaria>(*depois));
  close(std::get<Primaria>(*depois).descritor);
}

TEST(Trava, ONomeSeparaUsuarioEPastaDeDados) {
  const std::string uid = std::to_string(getuid());
  const std::string a = nome_da_trava("/home/a/.local/share");
  EXPECT_EQ(a.rfind("orvan-launcher-" + uid + "-", 0), 0u);
  EXPECT_EQ(a, nome_da_trava("/home/a/.local/share"));
  EXPECT_NE(a, nome_da_trava("/tmp/outra"));
}

}  // namespace
}  // namespace orvan::casco_gtk
