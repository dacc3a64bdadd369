#include "plataforma/processos.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/texto_ascii.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/linux/vetor_de_argumentos.hpp"

namespace orvan::plataforma {

Resultado<fs::path> executavel_atual() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return erro(ec.message());
  return p;
}

std::vector<std::string> argumentos_do_programa(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

uint32_t id_do_processo() { return static_cast<uint32_t>(::getpid()); }

namespace {

enum class Estado { Vivo, Acabou, Sumiu };

// Without a pidfd: /proc/PID/stat tells a running process from one that has
// ended but not been reaped (state Z or X); kill(pid, 0) where /proc is not
// mounted (it cannot tell a zombie, so that wait ends at the reaping).
Estado estado_do_processo(pid_t pid) {
  const std::string caminho = "/proc/" + std::to_string(pid) + "/stat";
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT && ::access("/proc/self", F_OK) == 0) return Estado::Sumiu;
    return ::kill(pid, 0) == 0 || errno == EPERM ? Estado::Vivo : Estado::Sumiu;
  }
  char dados[512];
  ssize_t n;
  do {
    n = ::read(fd, dados, sizeof dados - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return Estado::Sumiu;  // ESRCH: it went between open and read
  // "PID (name) S ...": the name may hold ')', the state follows the last one.
  std::string_view linha(dados, static_cast<size_t>(n));
  auto fecha = linha.rfind(')');
  if (fecha == std::string_view::npos || fecha + 2 >= linha.size()) return Estado::Vivo;
  const char estado = linha[fecha + 2];
  return estado == 'Z' || estado == 'X' ? Estado::Acabou : Estado::Vivo;
}

std::optional<bool> olhar_ate_acabar(pid_t pid, std::chrono::milliseconds limite, const Pausa& pausar) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  Estado estado = estado_do_processo(pid);
  if (estado == Estado::Sumiu) return std::nullopt;  // as pidfd_open's ESRCH
  for (;;) {
    if (estado != Estado::Vivo) return true;
    const auto agora = std::chrono::steady_clock::now();
    if (agora >= fim) return false;
    const auto pausa = std::min(kIntervaloDaEspera, std::chrono::ceil<std::chrono::milliseconds>(fim - agora));
    if (pausar)
      pausar(pausa);
    else
      std::this_thread::sleep_for(pausa);
    estado = estado_do_processo(pid);
  }
}

}  // namespace

std::optional<bool> esperar_processo(uint32_t pid, std::chrono::milliseconds limite, const Pausa& pausar) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return std::nullopt;
  // A pidfd stands for the Windows process handle opened with SYNCHRONIZE.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) {
    if (errno == ESRCH) return std::nullopt;
    // No pidfd here (ENOSYS before Linux 5.3, EPERM or ENOSYS from a sandbox's
    // seccomp filter, out of descriptors): look at the process instead.
    return olhar_ate_acabar(static_cast<pid_t>(pid), limite, pausar);
  }
  pollfd p{fd, POLLIN, 0};
  auto fim = std::chrono::steady_clock::now() + limite;
  int r;
  for (;;) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, resta.count())));
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return r > 0;
}

Resultado<bool> processo_rodando(std::string_view nome) {
  DIR* d = ::opendir("/proc");
  if (!d) return erro(std::string("/proc: ") + std::strerror(errno));
  bool achou = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string base = std::string("/proc/") + e->d_name;
    // The executable's file name, as the Windows process snapshot reports it;
    // a game run through Wine shows up by its command line instead.
    std::error_code ec;
    auto exe = fs::read_symlink(base + "/exe", ec);
    if (!ec && igual_sem_caixa_ascii(exe.filename().string(), nome)) {
      achou = true;
      break;
    }
    std::ifstream cmd(base + "/cmdline", std::ios::binary);
    std::string arg0;
    std::getline(cmd, arg0, '\0');
    if (!arg0.empty()) {
      auto barra = arg0.find_last_of("/\\");
      std::string_view n =
          barra == std::string::npos ? std::string_view(arg0) : std::string_view(arg0).substr(barra + 1);
      if (igual_sem_caixa_ascii(n, nome)) {
        achou = true;
        break;
      }
    }
  }
  ::closedir(d);
  return achou;
}

Resultado<int> executar_e_esperar(const std::vector<std::string>& argv) {
  if (argv.empty()) return erro("nada para executar");
  std::vector<char*> ptrs = vetor_de_argumentos(argv);
  const AmbienteDoFilho ambiente;
  // The child reads nothing of ours and writes its chatter to our standard
  // error: our standard input and output may carry a protocol (orvan-nucleo).
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acoes, 2, 1);
  // Nothing else of ours: a connection a library opened without close-on-exec
  // would otherwise stay open in the child.
  posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
  pid_t pid;
  int r = ::posix_spawnp(&pid, ptrs[0], &acoes, nullptr, ptrs.data(), ambiente.envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return erro(argv[0] + ": " + std::strerror(r));
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0) {
    if (errno != EINTR) return erro(std::string("waitpid: ") + std::strerror(errno));
  }
  if (WIFEXITED(estado)) return WEXITSTATUS(estado);
  return 128 + (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
}

Resultado<uint32_t> iniciar_solto(const std::vector<std::string>& argv) {
  if (argv.empty()) return erro("nada para executar");
  std::vector<char*> ptrs = vetor_de_argumentos(argv);
  const AmbienteDoFilho ambiente;
  posix_spawnattr_t atributos;
  if (int r = ::posix_spawnattr_init(&atributos); r != 0) return erro(std::string(std::strerror(r)));
  // A session of its own: the new program outlives this one and its terminal group.
  ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
  // Only the standard streams pass: a descriptor some library opened without
  // close-on-exec (a connection, a file) would otherwise live as long as the
  // new program.
  posix_spawn_file_actions_t acoes;
  if (int r = ::posix_spawn_file_actions_init(&acoes); r != 0) {
    ::posix_spawnattr_destroy(&atributos);
    return erro(std::string(std::strerror(r)));
  }
  int r = ::posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
  pid_t pid = 0;
  // posix_spawn (not spawnp): the path is used as given, never searched.
  if (r == 0) r = ::posix_spawn(&pid, ptrs[0], &acoes, &atributos, ptrs.data(), ambiente.envp.data());
  ::posix_spawn_file_actions_destroy(&acoes);
  ::posix_spawnattr_destroy(&atributos);
  if (r != 0) return erro(argv[0] + ": " + std::strerror(r));
  return static_cast<uint32_t>(pid);
}

void encerrar_processo(int codigo) {
  // Not fflush(nullptr): a thread blocked reading stdin holds its lock.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(codigo);
}

}  // namespace orvan::plataforma
