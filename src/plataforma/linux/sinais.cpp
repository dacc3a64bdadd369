#include "plataforma/sinais.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

namespace orvan::plataforma {

namespace {
// Room for the handler and what it calls; SIGSTKSZ is no longer a constant.
constexpr size_t kPilhaDoTratador = 64 * 1024;
alignas(16) char g_pilha[kPilhaDoTratador];
}  // namespace

void instalar_tratador_de_falhas(TratadorDeFalha tratador) {
  stack_t pilha{};
  pilha.ss_sp = g_pilha;
  pilha.ss_size = sizeof g_pilha;
  ::sigaltstack(&pilha, nullptr);
  struct sigaction acao {};
  acao.sa_handler = tratador;
  acao.sa_flags = SA_ONSTACK;
  ::sigemptyset(&acao.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &acao, nullptr);
}

PilhaDoTratador::PilhaDoTratador() : memoria_(new (std::nothrow) char[kPilhaDoTratador]) {
  if (!memoria_) return;  // the thread runs on without one, as before
  stack_t pilha{};
  pilha.ss_sp = memoria_;
  pilha.ss_size = kPilhaDoTratador;
  if (::sigaltstack(&pilha, nullptr) != 0) {
    delete[] memoria_;
    memoria_ = nullptr;
  }
}

PilhaDoTratador::~PilhaDoTratador() {
  if (!memoria_) return;
  // Off before the memory goes: a signal after this runs on the thread's own stack.
  stack_t desligada{};
  desligada.ss_flags = SS_DISABLE;
  ::sigaltstack(&desligada, nullptr);
  delete[] memoria_;
}

void reenviar_com_acao_padrao(int sinal) {
  struct sigaction acao {};
  acao.sa_handler = SIG_DFL;
  ::sigemptyset(&acao.sa_mask);
  ::sigaction(sinal, &acao, nullptr);
  // Blocked while the handler runs; delivered, now fatal, when it returns. A
  // fault signal would come back anyway when the instruction runs again.
  ::raise(sinal);
}

int criar_pastas_no_sinal(const char* pasta) {
  char parcial[4096];
  const size_t n = std::strlen(pasta);
  if (n == 0 || n >= sizeof parcial) return ENAMETOOLONG;
  std::memcpy(parcial, pasta, n + 1);
  // Each prefix ending before a slash, then the whole path.
  for (size_t i = 1; i <= n; ++i) {
    if (i < n && parcial[i] != '/') continue;
    const char guardado = parcial[i];
    parcial[i] = '\0';
    const int r = ::mkdir(parcial, 0755);
    const int e = errno;
    parcial[i] = guardado;
    if (r != 0 && e != EEXIST) return e;
  }
  struct stat st {};
  if (::stat(pasta, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int64_t tamanho_no_sinal(const char* arquivo) {
  struct stat st {};
  if (::stat(arquivo, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool renomear_no_sinal(const char* de, const char* para) { return ::rename(de, para) == 0; }

int acrescentar_no_sinal(const char* arquivo, const char* dados, size_t tamanho) {
  int fd = ::open(arquivo, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ssize_t n = ::write(fd, dados, tamanho);
  const int e = errno;
  ::close(fd);
  if (n < 0) return e;
  return static_cast<size_t>(n) == tamanho ? 0 : EIO;
}

const char* texto_do_erro_no_sinal(int codigo) {
  // glibc's table lookup (no locale, no buffer), unlike strerror.
  const char* texto = ::strerrordesc_np(codigo);
  return texto ? texto : "erro desconhecido";
}

void pausar_no_sinal(std::chrono::milliseconds pausa) {
  timespec ts{static_cast<time_t>(pausa.count() / 1000), static_cast<long>(pausa.count() % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace orvan::plataforma
