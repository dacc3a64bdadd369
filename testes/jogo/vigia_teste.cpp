// The watch over a started game, and the ticket rule.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <future>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_capturado.hpp"
#include "jogo/bilhete.hpp"
#include "jogo/vigia.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;

TEST(RegraDoBilhete, SoDe1a64LetrasDigitosHifenESublinhado) {
  const std::pair<std::string, bool> casos[] = {{std::string(64, 'A'), true},
                                                {"aZ09-_", true},
                                                {std::string(65, 'a'), false},
                                                {"", false},
                                                {"abc=", false},
                                                {"a+b", false},
                                                {"a/b", false},
                                                {"a.b", false},
                                                {"a b", false},
                                                {"a\nb", false},
                                                {"\xc3\xa9", false},
                                                {std::string("a\0b", 3), false}};
  for (const auto& [bilhete, cabe] : casos) EXPECT_EQ(jogo::bilhete_cabe(bilhete), cabe) << bilhete;
}

struct Evento {
  std::string nome;
  Json carga;
};

plataforma::ProgramaIniciado iniciar_demo(const teste::PastaTemporaria& pasta, const std::string& ajustes) {
  const fs::path jogo = pasta / "ORVAN.exe";
  fs::copy_file(fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe", jogo);
  teste::gravar_arquivo(pasta / "jogo-demo.conf", ajustes);
  auto aberto = plataforma::abrir_programa(jogo);
  EXPECT_TRUE(aberto.ok());
  auto p = plataforma::iniciar_programa_aberto(*aberto, {jogo.string()}, pasta.caminho());
  (void)plataforma::fechar(*aberto);
  EXPECT_TRUE(p.ok());
  return std::move(p).valor();
}

TEST(Vigia, FimComSinalLimpaABandeiraAntesDoAvisoEDizOCodigoNegativo) {
  teste::RegistroCapturado registro;
  teste::PastaTemporaria pasta;
  std::atomic<bool> aberto{true};
  std::promise<std::pair<Evento, bool>> visto;
  jogo::vigiar(
      iniciar_demo(pasta, "fim=sinal:6\n"),
      [&](const std::string& nome, const Json& carga) {
        visto.set_value({{nome, carga}, aberto.load()});
      },
      aberto);
  auto fut = visto.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  auto [evento, aberto_no_aviso] = fut.get();
  EXPECT_EQ(evento.nome, "jogo-fechou");
  EXPECT_EQ(evento.carga.dump(), R"({"codigo":-6})");
  EXPECT_FALSE(aberto_no_aviso);
  EXPECT_TRUE(registro.tem("[jogo] fechou com codigo Some(-6)"));
}

// No thread for the watch: the flag would stay set for ever. It is cleared
// and the page told, with the code unknown.
TEST(Vigia, SemFioParaAVigiaOJogoSegueSemElaEAPaginaSabe) {
  teste::RegistroCapturado registro;
  teste::PastaTemporaria pasta;
  std::atomic<bool> aberto{true};
  auto programa = iniciar_demo(pasta, "fim=codigo:0\n");
  const pid_t pid = static_cast<pid_t>(programa.id());
  std::vector<Evento> eventos;
  jogo::vigiar(
      std::move(programa),
      [&](const std::string& nome, const Json& carga) {
        eventos.push_back({nome, carga});
      },
      aberto, [](std::function<void()>) -> Feito<> { return erro("Resource temporarily unavailable"); });
  EXPECT_FALSE(aberto.load());
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].nome, "jogo-fechou");
  EXPECT_EQ(eventos[0].carga.dump(), R"({"codigo":null})");
  EXPECT_EQ(registro.quantas_com("[jogo] a vigia do jogo nao subiu (Resource temporarily unavailable)"), 1u);
  EXPECT_EQ(registro.linhas().size(), 1u);
  int estado;
  ASSERT_EQ(::waitpid(pid, &estado, 0), pid);  // the game itself ran on
}

}  // namespace
}  // namespace orvan
