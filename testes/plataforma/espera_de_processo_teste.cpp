// Waiting for another process to end, with and without the kernel's process
// handle (pidfd_open). A seccomp filter on one thread makes that thread's
// pidfd_open fail with ENOSYS, as an older kernel or a sandbox does.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <thread>

#include "apoio/processo_filho.hpp"
#include "plataforma/processos.hpp"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// Runs `corpo` on a thread whose pidfd_open answers ENOSYS; the rest of the
// test program keeps the real call.
void sem_pidfd(const std::function<void()>& corpo) {
  std::thread([&] {
    sock_filter regras[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog programa{static_cast<unsigned short>(std::size(regras)), regras};
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa), 0) << std::strerror(errno);
    ASSERT_LT(::syscall(SYS_pidfd_open, ::getpid(), 0), 0);
    ASSERT_EQ(errno, ENOSYS);
    corpo();
  }).join();
}

TEST(EsperaDeProcesso, SemPidfdOlhaOProcessoAteEleAcabar) {
  teste::ProcessoFilho vivo({"/bin/sleep", "600"});
  const auto pid = static_cast<uint32_t>(vivo.pid());
  sem_pidfd([&] {
    // Alive all along: the wait runs out its limit instead of taking the
    // missing call for a process that is gone.
    EXPECT_EQ(plataforma::esperar_processo(pid, 30ms), std::optional<bool>(false));

    // Ends during the third pause: the next look sees it gone.
    int pausas = 0;
    auto pausar = [&](std::chrono::milliseconds) {
      if (++pausas == 3) {
        ::kill(vivo.pid(), SIGKILL);
        vivo.esperar_fim();
      }
    };
    EXPECT_EQ(plataforma::esperar_processo(pid, 60s, pausar), std::optional<bool>(true));
    EXPECT_EQ(pausas, 3);

    // Gone before the wait: nothing to open, as with the handle.
    EXPECT_EQ(plataforma::esperar_processo(pid, 60s, pausar), std::nullopt);
  });
}

TEST(EsperaDeProcesso, ComPidfd) {
  teste::ProcessoFilho vivo({"/bin/sleep", "600"});
  const auto pid = static_cast<uint32_t>(vivo.pid());
  EXPECT_EQ(plataforma::esperar_processo(pid, 30ms), std::optional<bool>(false));
  ::kill(vivo.pid(), SIGKILL);
  EXPECT_EQ(plataforma::esperar_processo(pid, 60s), std::optional<bool>(true));  // a zombie has ended
  vivo.esperar_fim();
  EXPECT_EQ(plataforma::esperar_processo(pid, 60s), std::nullopt);
  EXPECT_EQ(plataforma::esperar_processo(4294967295u, 60s), std::nullopt);
}

}  // namespace
}  // namespace orvan
