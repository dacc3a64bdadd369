// The variables the launcher sets for itself stay in its own environment (for
// WebKit's processes) and reach none of the programs it starts, real child
// processes each: the game's start from its open file, a helper it waits
// for, the restart it leaves running. A value the user set, even to the same
// name, passes unchanged.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "apoio/pasta_temporaria.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/programa_aberto.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using plataforma::variavel_so_do_launcher;

// Each runs `sh -c script` its own way and waits for it to end.
using Iniciar = std::function<void(const std::vector<std::string>&)>;

void programa_aberto(const std::vector<std::string>& argv) {
  auto aberto = plataforma::abrir_programa(argv[0]);
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  auto p = plataforma::iniciar_programa_aberto(*aberto, argv, "/");
  (void)plataforma::fechar(*aberto);
  ASSERT_TRUE(p.ok()) << p.erro();
  p->fechar_entrada();
  auto codigo = p->esperar();
  ASSERT_TRUE(codigo.ok()) << codigo.erro();
  EXPECT_EQ(*codigo, 0);
}

void esperado(const std::vector<std::string>& argv) {
  auto codigo = plataforma::executar_e_esperar(argv);
  ASSERT_TRUE(codigo.ok()) << codigo.erro();
  EXPECT_EQ(*codigo, 0);
}

void solto(const std::vector<std::string>& argv) {
  auto pid = plataforma::iniciar_solto(argv);
  ASSERT_TRUE(pid.ok()) << pid.erro();
  int estado = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(*pid), &estado, 0), static_cast<pid_t>(*pid));
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

TEST(AmbienteDosFilhos, AsVariaveisDoLauncherNaoPassamAsDoUsuarioSim) {
  unsetenv("ORVAN_T_DO_LAUNCHER");
  setenv("ORVAN_T_DO_USUARIO", "usuario", 1);
  setenv("ORVAN_T_VAZIA_TROCADA", "", 1);
  setenv("ORVAN_T_VAZIA_DO_USUARIO", "", 1);
  EXPECT_TRUE(variavel_so_do_launcher("ORVAN_T_DO_LAUNCHER", "launcher"));
  EXPECT_FALSE(variavel_so_do_launcher("ORVAN_T_DO_USUARIO", "launcher"));
  EXPECT_TRUE(variavel_so_do_launcher("ORVAN_T_VAZIA_TROCADA", "launcher", true));
  EXPECT_FALSE(variavel_so_do_launcher("ORVAN_T_VAZIA_DO_USUARIO", "launcher"));
  // A second call over its own value keeps it the launcher's.
  EXPECT_TRUE(variavel_so_do_launcher("ORVAN_T_DO_LAUNCHER", "outro"));
  // The launcher itself (and so WebKit's processes) sees its values.
  EXPECT_STREQ(std::getenv("ORVAN_T_DO_LAUNCHER"), "launcher");
  EXPECT_STREQ(std::getenv("ORVAN_T_DO_USUARIO"), "usuario");
  EXPECT_STREQ(std::getenv("ORVAN_T_VAZIA_TROCADA"), "launcher");
  EXPECT_STREQ(std::getenv("ORVAN_T_VAZIA_DO_USUARIO"), "");

  struct Caso {
    const char* nome;
    Iniciar iniciar;
  } casos[] = {
      {"jogo, do arquivo aberto", programa_aberto},
      {"programa esperado", esperado},
      {"programa solto", solto},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaTemporaria pasta;
    const fs::path visto = pasta / "visto.txt";
    c.iniciar({"/bin/sh", "-c",
               "for v in ORVAN_T_DO_LAUNCHER ORVAN_T_DO_USUARIO ORVAN_T_VAZIA_TROCADA ORVAN_T_VAZIA_DO_USUARIO; do "
               "eval \"printf '[%s]' \\\"\\${$v-ausente}\\\"\"; done > '" +
                   visto.string() + "'"});
    EXPECT_EQ(teste::ler_arquivo(visto), "[ausente][usuario][][]");
  }
  for (const char* v :
       {"ORVAN_T_DO_LAUNCHER", "ORVAN_T_DO_USUARIO", "ORVAN_T_VAZIA_TROCADA", "ORVAN_T_VAZIA_DO_USUARIO"})
    unsetenv(v);
}

}  // namespace
}  // namespace orvan
