// A program we start (the launcher's restart after a self-update, a helper we
// wait for) gets the standard streams and nothing else of ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "plataforma/processos.hpp"

namespace orvan {
namespace {

TEST(InicioSolto, SoOsTresFluxosPadraoPassamAoNovoPrograma) {
  // Inheritable on purpose, as a connection or file opened by a library that
  // does not ask for close-on-exec would be.
  int par[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, par), 0);
  int arquivo = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(arquivo, 0);

  // The program looks at its own table once it runs: a look from outside right
  // after the start can catch the dynamic loader's own short-lived descriptors.
  std::string teste = "for n in 0 1 2; do [ -e /dev/fd/$n ] || exit 2; done";
  for (int d : {par[0], par[1], arquivo}) teste += "; [ -e /dev/fd/" + std::to_string(d) + " ] && exit 1";
  teste += "; exit 0";
  auto pid = plataforma::iniciar_solto({"/bin/sh", "-c", teste});
  ::close(par[0]);
  ::close(par[1]);
  ::close(arquivo);
  ASSERT_TRUE(pid.ok()) << pid.erro();
  int estado = 0;
  ASSERT_EQ(::waitpid(static_cast<pid_t>(*pid), &estado, 0), static_cast<pid_t>(*pid));
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << "1: um descritor nosso passou; 2: faltou um fluxo padrao";
}

TEST(InicioSolto, ProgramaEsperadoTambemSoRecebeOsFluxosPadrao) {
  int arquivo = ::open("/dev/null", O_RDONLY);  // inheritable, as above
  ASSERT_GE(arquivo, 0);
  // The shell's own test looks at its descriptor table: 0 when the
  // descriptor did not pass, 1 when it did.
  const std::string n = std::to_string(arquivo);
  auto codigo = plataforma::executar_e_esperar({"/bin/sh", "-c", "[ ! -e /dev/fd/" + n + " ]"});
  ::close(arquivo);
  ASSERT_TRUE(codigo.ok()) << codigo.erro();
  EXPECT_EQ(*codigo, 0) << "o descritor " << n << " passou ao programa";
}

}  // namespace
}  // namespace orvan
