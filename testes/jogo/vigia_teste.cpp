// The watch over a started game, and the ticket rule.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <filesystem>
#include <future>
#include <thread>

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

// A crash as each system reports it: a signal (here SIGABRT) on Linux, an
// exception code with the top bit set on Windows.
#ifdef _WIN32
constexpr const char* kQueda = "fim=excecao:C0000409\n";  // stack buffer overrun
constexpr const char* kCodigoDaQueda = "-1073740791";
#else
constexpr const char* kQueda = "fim=sinal:6\n";
constexpr const char* kCodigoDaQueda = "-6";
#endif

TEST(Vigia, FimComQuedaLimpaABandeiraAntesDoAvisoEDizOCodigoNegativo) {
  teste::RegistroCapturado registro;
  teste::PastaTemporaria pasta;
  std::atomic<bool> aberto{true};
  std::promise<std::pair<Evento, bool>> visto;
  jogo::vigiar(
      iniciar_demo(pasta, kQueda),
      [&](const std::string& nome, const Json& carga) -> Feito<> {
        visto.set_value({{nome, carga}, aberto.load()});
        return feito;
      },
      aberto);
  auto fut = visto.get_future();
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  auto [evento, aberto_no_aviso] = fut.get();
  EXPECT_EQ(evento.nome, "jogo-fechou");
  EXPECT_EQ(evento.carga.dump(), std::string(R"({"codigo":)") + kCodigoDaQueda + "}");
  EXPECT_FALSE(aberto_no_aviso);
  EXPECT_TRUE(registro.tem(std::string("[jogo] fechou com codigo Some(") + kCodigoDaQueda + ")"));
}

// No thread for the watch: the flag would stay set for ever. It is cleared
// and the page told, with the code unknown.
TEST(Vigia, SemFioParaAVigiaOJogoSegueSemElaEAPaginaSabe) {
  teste::RegistroCapturado registro;
  teste::PastaTemporaria pasta;
  std::atomic<bool> aberto{true};
  auto programa = iniciar_demo(pasta, "fim=codigo:0\n");
  const uint32_t pid = programa.id();
  std::vector<Evento> eventos;
  jogo::vigiar(
      std::move(programa),
      [&](const std::string& nome, const Json& carga) -> Feito<> {
        eventos.push_back({nome, carga});
        return feito;
      },
      aberto, [](std::function<void()>) -> Feito<> { return erro("Resource temporarily unavailable"); });
  EXPECT_FALSE(aberto.load());
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].nome, "jogo-fechou");
  EXPECT_EQ(eventos[0].carga.dump(), R"({"codigo":null})");
  EXPECT_EQ(registro.quantas_com("[jogo] a vigia do jogo nao subiu (Resource temporarily unavailable)"), 1u);
  EXPECT_EQ(registro.linhas().size(), 1u);
  // The game itself ran on.
#ifdef _WIN32
  // Its report names it; it writes the report once, by rename, so look every 10 ms.
  const fs::path relatorio = pasta / "jogo-demo.relatorio";
  for (int i = 0; i < 1500 && !fs::exists(relatorio); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(teste::ler_arquivo(relatorio).rfind("pid=" + std::to_string(pid) + "\n", 0), 0u);
#else
  int estado;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(pid), &estado, 0), static_cast<pid_t>(pid));
#endif
}

// The page that did not get the end (its window gone, its bridge missing) is
// no longer silent: the shell's text reaches the log.
TEST(Vigia, AvisoDeFimRecusadoPelaJanelaFicaNoRegistro) {
  teste::RegistroCapturado registro;
  teste::PastaTemporaria pasta;
  std::atomic<bool> aberto{true};
  std::promise<void> fim;
  jogo::vigiar(
      iniciar_demo(pasta, "fim=codigo:0\n"),
      [](const std::string&, const Json&) -> Feito<> { return erro("janela main: a pagina nao tem a ponte"); }, aberto,
      [&](std::function<void()> corpo) {
        return jogo::fio_solto([corpo = std::move(corpo), &fim] {
          corpo();
          fim.set_value();
        });
      });
  ASSERT_EQ(fim.get_future().wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_FALSE(aberto.load());
  EXPECT_EQ(registro.quantas_com("[jogo] a janela nao recebeu o aviso de fim: janela main: a pagina nao tem a ponte"),
            1u);
}

}  // namespace
}  // namespace orvan
