#include "plataforma/programa_aberto.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/ambiente.hpp"
#include "plataforma/linux/vetor_de_argumentos.hpp"

namespace orvan::plataforma {

namespace {

std::string texto(const std::string& onde, int codigo) { return onde + ": " + std::strerror(codigo); }

// A descriptor above the standard ones, close-on-exec, so the child's dup2
// onto 0-2 never overwrites one it still needs. Closes `fd` when it moves it.
int acima_dos_padroes(int fd) {
  if (fd > 2) return fd;
  int novo = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return novo;
}

void fechar_se_aberto(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the child, between fork and exec: only async-signal-safe calls. Tells
// the parent why it failed through `aviso` and ends with 127.
[[noreturn]] void falhar_no_filho(int aviso, int codigo) {
  ssize_t r;
  do {
    r = ::write(aviso, &codigo, sizeof codigo);
  } while (r < 0 && errno == EINTR);
  ::_exit(127);
}

struct Preparo {
  int programa;
  int entrada;  // read end of the input pipe
  int nulo;
  int aviso;  // write end of the exec-failure pipe (close-on-exec)
  const char* pasta;
  char* const* argv;
  char* const* ambiente;
  rlim_t limite_de_descritores;
};

[[noreturn]] void no_filho(const Preparo& p) {
  // Handlers of the launcher (the panic hook) must never run here, and an
  // ignored signal would stay ignored in the game: every signal back to its
  // default, then none blocked.
  struct sigaction padrao {};
  padrao.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) (void)::sigaction(s, &padrao, nullptr);
  sigset_t nenhum;
  sigemptyset(&nenhum);
  (void)::sigprocmask(SIG_SETMASK, &nenhum, nullptr);

  if (::dup2(p.entrada, 0) < 0 || ::dup2(p.nulo, 1) < 0 || ::dup2(p.nulo, 2) < 0) falhar_no_filho(p.aviso, errno);
  if (::chdir(p.pasta) < 0) falhar_no_filho(p.aviso, errno);
  // Nothing above the standard streams survives the exec, whatever a
  // library opened without close-on-exec.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (rlim_t fd = 3; fd < p.limite_de_descritores; ++fd) {
      int marcas = ::fcntl(static_cast<int>(fd), F_GETFD);
      if (marcas >= 0) (void)::fcntl(static_cast<int>(fd), F_SETFD, marcas | FD_CLOEXEC);
    }
  }
  ::syscall(SYS_execveat, p.programa, "", p.argv, p.ambiente, AT_EMPTY_PATH);
  falhar_no_filho(p.aviso, errno);
}

}  // namespace

Resultado<Arquivo> abrir_programa(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erro(texto(caminho.string(), errno));
  return static_cast<Arquivo>(fd);
}

ProgramaIniciado::ProgramaIniciado(ProgramaIniciado&& outro) noexcept
    : processo_(outro.processo_), entrada_(outro.entrada_) {
  outro.processo_ = -1;
  outro.entrada_ = -1;
}

ProgramaIniciado& ProgramaIniciado::operator=(ProgramaIniciado&& outro) noexcept {
  if (this != &outro) {
    fechar_entrada();
    processo_ = outro.processo_;
    entrada_ = outro.entrada_;
    outro.processo_ = -1;
    outro.entrada_ = -1;
  }
  return *this;
}

// The pid needs no closing; an unwaited child stays ours to wait for.
ProgramaIniciado::~ProgramaIniciado() { fechar_entrada(); }

bool ProgramaIniciado::tem_entrada() const { return entrada_ >= 0; }

void ProgramaIniciado::fechar_entrada() {
  if (entrada_ >= 0) ::close(static_cast<int>(entrada_));
  entrada_ = -1;
}

uint32_t ProgramaIniciado::id() const { return static_cast<uint32_t>(processo_); }

Feito<> ProgramaIniciado::escrever_na_entrada(std::string_view dados) {
  if (entrada_ < 0) return erro("a entrada padrao ja esta fechada");
  // A reader that is gone raises SIGPIPE at the writer: held back on this
  // thread while writing, and taken back out if it came, so the write only
  // fails with EPIPE.
  sigset_t so_pipe, antes;
  sigemptyset(&so_pipe);
  sigaddset(&so_pipe, SIGPIPE);
  sigset_t pendentes;
  sigemptyset(&pendentes);
  (void)::sigpending(&pendentes);
  const bool ja_pendente = sigismember(&pendentes, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &so_pipe, &antes);

  int falha = 0;
  const char* p = dados.data();
  size_t resta = dados.size();
  while (resta > 0) {
    ssize_t n = ::write(static_cast<int>(entrada_), p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      falha = errno;
      break;
    }
    if (n == 0) {
      falha = EIO;  // a write that takes nothing would loop for ever
      break;
    }
    p += n;
    resta -= static_cast<size_t>(n);
  }
  if (falha == EPIPE && !ja_pendente) {
    const timespec ja{0, 0};
    while (::sigtimedwait(&so_pipe, nullptr, &ja) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  if (falha != 0) return erro(texto("write", falha));
  return feito;
}

Resultado<int32_t> ProgramaIniciado::esperar() {
  if (processo_ <= 0) return erro("nenhum processo para esperar");
  // Only the pid this object started: never a wait for any child.
  int estado = 0;
  while (::waitpid(static_cast<pid_t>(processo_), &estado, 0) < 0) {
    if (errno != EINTR) return erro(texto("waitpid", errno));
  }
  processo_ = -1;
  if (WIFEXITED(estado)) return static_cast<int32_t>(WEXITSTATUS(estado));
  if (WIFSIGNALED(estado)) return static_cast<int32_t>(-WTERMSIG(estado));
  return erro("estado de fim desconhecido: " + std::to_string(estado));
}

Resultado<ProgramaIniciado> iniciar_programa_aberto(Arquivo programa, const std::vector<std::string>& argv,
                                                    const fs::path& pasta) {
  if (argv.empty()) return erro("nada para executar");
  // Everything the child needs is made here: after fork it may not allocate.
  std::vector<char*> ptrs = vetor_de_argumentos(argv);
  const AmbienteDoFilho ambiente;
  const std::string pasta_texto = pasta.string();
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) limite.rlim_cur = 65536;

  int cano[2] = {-1, -1};
  int aviso[2] = {-1, -1};
  if (::pipe2(cano, O_CLOEXEC) != 0) return erro(texto("pipe2", errno));
  int leitura = acima_dos_padroes(cano[0]);
  int escrita = cano[1];
  int nulo = acima_dos_padroes(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int programa_fd = static_cast<int>(programa);
  int programa_alto = programa_fd > 2 ? programa_fd : ::fcntl(programa_fd, F_DUPFD_CLOEXEC, 3);
  int erro_local = 0;
  if (leitura < 0 || nulo < 0 || programa_alto < 0 || ::pipe2(aviso, O_CLOEXEC) != 0) erro_local = errno;
  if (erro_local == 0) {
    aviso[0] = acima_dos_padroes(aviso[0]);
    aviso[1] = acima_dos_padroes(aviso[1]);
    if (aviso[0] < 0 || aviso[1] < 0) erro_local = errno;
  }
  auto arrumar = [&] {
    fechar_se_aberto(leitura);
    fechar_se_aberto(nulo);
    fechar_se_aberto(aviso[0]);
    fechar_se_aberto(aviso[1]);
    if (programa_alto != programa_fd) fechar_se_aberto(programa_alto);
  };
  if (erro_local != 0) {
    arrumar();
    fechar_se_aberto(escrita);
    return erro(texto("preparar o inicio", erro_local));
  }

  const Preparo preparo{programa_alto,        leitura,        nulo, aviso[1], pasta_texto.c_str(), ptrs.data(),
                        ambiente.envp.data(), limite.rlim_cur};
  // No handler may run in the child before it resets them.
  sigset_t todos, antes;
  sigfillset(&todos);
  ::pthread_sigmask(SIG_SETMASK, &todos, &antes);
  pid_t pid = ::fork();
  if (pid == 0) no_filho(preparo);
  const int erro_do_fork = errno;
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  fechar_se_aberto(aviso[1]);
  if (pid < 0) {
    arrumar();
    fechar_se_aberto(escrita);
    return erro(texto("fork", erro_do_fork));
  }

  // End of file on the notice pipe: the exec went through. A number: why it did not.
  int codigo = 0;
  ssize_t n;
  do {
    n = ::read(aviso[0], &codigo, sizeof codigo);
  } while (n < 0 && errno == EINTR);
  arrumar();
  if (n != 0) {
    int estado;
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    fechar_se_aberto(escrita);
    if (n == static_cast<ssize_t>(sizeof codigo)) return erro(std::string(std::strerror(codigo)));
    return erro(std::string("o processo novo nao disse se comecou"));
  }
  return ProgramaIniciado(pid, escrita);
}

}  // namespace orvan::plataforma
