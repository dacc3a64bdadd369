// A program we start (the launcher's restart after a self-update, a helper we
// wait for) gets the standard streams and nothing else of ours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "plataforma/processos.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;

std::set<std::string> descritores(pid_t pid) {
  std::set<std::string> nomes;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    nomes.insert(e.path().filename().string());
  return nomes;
}

TEST(InicioSolto, SoOsTresFluxosPadraoPassamAoNovoPrograma) {
  // Inheritable on purpose, as a connection or file opened by a library that
  // does not ask for close-on-exec would be.
  int par[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, par), 0);
  int arquivo = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(arquivo, 0);

  auto pid = plataforma::iniciar_solto({"/bin/sleep", "600"});
  ASSERT_TRUE(pid.ok()) << pid.erro();
  // posix_spawn returns once the program has replaced the child.
  const auto vistos = descritores(static_cast<pid_t>(*pid));
  ::kill(static_cast<pid_t>(*pid), SIGKILL);
  ::waitpid(static_cast<pid_t>(*pid), nullptr, 0);
  ::close(par[0]);
  ::close(par[1]);
  ::close(arquivo);

  EXPECT_EQ(vistos, (std::set<std::string>{"0", "1", "2"}));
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
