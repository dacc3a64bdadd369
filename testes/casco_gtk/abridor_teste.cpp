// The opener with no desktop handler installed: GIO finds no application
// (empty XDG data folders), so the fallback runs xdg-open from PATH. The
// xdg-open here is a stand-in script (the real one would start a browser or
// file manager, which cannot run during tests): it records its arguments and
// ends the way each case asks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/abridor.hpp"
#include "plataforma/ambiente.hpp"

namespace orvan::casco_gtk {
namespace {

using teste::PastaTemporaria;

class Abridor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(pasta / "bin");
    std::filesystem::create_directories(pasta / "vazio");
    setenv("XDG_DATA_DIRS", (pasta / "vazio").c_str(), 1);
    setenv("XDG_DATA_HOME", (pasta / "vazio").c_str(), 1);
    setenv("PATH", (pasta / "bin").c_str(), 1);
  }

  // A stand-in that records its arguments, one per bracket, then runs `fim`.
  void xdg_open(const std::string& fim) {
    const auto script = pasta / "bin" / "xdg-open";
    teste::gravar_arquivo(
        script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " + registro.string() + "\n" + fim + "\n");
    chmod(script.c_str(), 0755);
  }

  PastaTemporaria pasta;
  const std::filesystem::path registro = pasta / "abriu.txt";
};

TEST_F(Abridor, SemAplicativoPadraoCaiNoXdgOpenPorVetorDeArgumentos) {
  xdg_open("exit 0");
  // A URL with characters a shell would act on goes through untouched; the
  // answer comes once xdg-open has ended, so its record is already there.
  const std::string url = "https://portal.example/cadastro?a=1&b=$(id);x";
  auto aberto = abrir_com_o_sistema(url);
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  EXPECT_EQ(teste::ler_arquivo(registro), "[" + url + "]");

  // A folder goes as its file:// URI.
  std::filesystem::create_directories(pasta / "com espaco");
  aberto = abrir_com_o_sistema((pasta / "com espaco").string());
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  EXPECT_EQ(teste::ler_arquivo(registro), "[file://" + (pasta / "com%20espaco").string() + "]");

  // Neither GIO nor xdg-open: both failures are named.
  setenv("PATH", (pasta / "vazio").c_str(), 1);
  aberto = abrir_com_o_sistema(url);
  ASSERT_FALSE(aberto.ok());
  EXPECT_NE(aberto.erro().find("GIO: "), std::string::npos) << aberto.erro();
  EXPECT_NE(aberto.erro().find("; xdg-open: "), std::string::npos) << aberto.erro();

  for (const char* invalido : {"", "pasta/relativa", "sem esquema"}) {
    SCOPED_TRACE(invalido);
    EXPECT_FALSE(abrir_com_o_sistema(invalido).ok());
  }
}

// xdg-open started but did not open anything: its exit status is the answer.
TEST_F(Abridor, XdgOpenQueFalhaEUmaFalha) {
  struct Caso {
    const char* fim;
    const char* erro;
  };
  for (const Caso& c :
       {Caso{"exit 1", "; xdg-open terminou com o codigo 1"}, Caso{"exit 3", "; xdg-open terminou com o codigo 3"},
        Caso{"kill -9 $$", "; xdg-open terminou pelo sinal 9"}}) {
    SCOPED_TRACE(c.fim);
    xdg_open(c.fim);
    auto aberto = abrir_com_o_sistema("https://portal.example/esqueci-senha");
    ASSERT_FALSE(aberto.ok());
    EXPECT_EQ(aberto.erro().rfind("GIO: ", 0), 0u) << aberto.erro();
    EXPECT_NE(aberto.erro().find(c.erro), std::string::npos) << aberto.erro();
    EXPECT_EQ(teste::ler_arquivo(registro), "[https://portal.example/esqueci-senha]");
  }
}

// xdg-open that never answers: a failure once the (injected) bound has passed.
// It is left running; the test then lets it end.
TEST_F(Abridor, XdgOpenQueNaoRespondeEsgotaOPrazo) {
  const auto fila = pasta / "fila";
  ASSERT_EQ(mkfifo(fila.c_str(), 0600), 0);
  xdg_open("read x < " + fila.string());
  auto aberto = abrir_com_o_sistema("https://portal.example/cadastro", std::chrono::milliseconds(200));
  int soltar = open(fila.c_str(), O_WRONLY);  // the stand-in reads end of file and ends
  close(soltar);
  ASSERT_FALSE(aberto.ok());
  EXPECT_NE(aberto.erro().find("; xdg-open nao respondeu em 200 ms"), std::string::npos) << aberto.erro();
}

// The player's browser, by either route, gets the user's environment and
// none of the launcher's own variables. GIO's route: a desktop handler of
// the test's own for https, which writes what it got into a pipe the test
// reads (GIO does not wait for it).
TEST_F(Abridor, ONavegadorNaoRecebeAsVariaveisDoLauncher) {
  unsetenv("ORVAN_T_DO_LAUNCHER");
  setenv("ORVAN_T_DO_USUARIO", "usuario", 1);
  ASSERT_TRUE(plataforma::variavel_so_do_launcher("ORVAN_T_DO_LAUNCHER", "launcher"));
  const auto visto = pasta / "visto";
  const std::string anotar =
      "printf '[%s][%s]' \"${ORVAN_T_DO_LAUNCHER-ausente}\" \"${ORVAN_T_DO_USUARIO-ausente}\" > " + visto.string();

  // The desktop's handler: GIO reads these folders once per process, so this
  // route gets a process of its own, before this one has used GIO.
  ASSERT_EQ(mkfifo((pasta / "fila").c_str(), 0600), 0);
  const auto navegador = pasta / "bin" / "navegador";
  teste::gravar_arquivo(navegador, "#!/bin/sh\n" + anotar + ".txt\nprintf x > " + (pasta / "fila").string() + "\n");
  chmod(navegador.c_str(), 0755);
  const auto aplicativos = pasta / "dados" / "applications";
  std::filesystem::create_directories(aplicativos);
  teste::gravar_arquivo(aplicativos / "orvan-teste-navegador.desktop",
                        "[Desktop Entry]\nType=Application\nName=Navegador\nExec=" + navegador.string() +
                            " %u\nMimeType=x-scheme-handler/https;\n");
  teste::gravar_arquivo(aplicativos / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/https=orvan-teste-navegador.desktop\n");
  const pid_t filho = fork();
  if (filho == 0) {
    setenv("XDG_DATA_HOME", (pasta / "dados").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pasta / "dados").c_str(), 1);
    // Only GIO: no xdg-open to fall back on.
    setenv("PATH", (pasta / "vazio").c_str(), 1);
    _exit(abrir_com_o_sistema("https://portal.example/").ok() ? 0 : 1);
  }
  ASSERT_GT(filho, 0);
  int estado = 0;
  ASSERT_EQ(waitpid(filho, &estado, 0), filho);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "o GIO nao abriu pelo aplicativo do teste";
  EXPECT_EQ(teste::ler_arquivo(pasta / "fila"), "x");  // waits for the handler to have written
  EXPECT_EQ(teste::ler_arquivo(visto.string() + ".txt"), "[ausente][usuario]");

  xdg_open(anotar);
  auto aberto = abrir_com_o_sistema("https://portal.example/");
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  EXPECT_EQ(teste::ler_arquivo(visto), "[ausente][usuario]");
  for (const char* v : {"ORVAN_T_DO_LAUNCHER", "ORVAN_T_DO_USUARIO"}) unsetenv(v);
}

}  // namespace
}  // namespace orvan::casco_gtk
