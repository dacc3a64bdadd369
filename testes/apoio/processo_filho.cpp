/*
 * Starts a child with pipes on its three standard streams and turns its output into stored lines.
 * No thread reads in the background: output moves only while one of the waiting methods polls, so
 * a child that fills a pipe stops until the test waits again. ler_prontos reads the bytes, guardar
 * cuts them into lines and esperar scans those. A descriptor of -1 marks a closed stream, and
 * status_ is set once the child has been reaped.
 */
#include "apoio/processo_filho.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvan::teste {

namespace {

// Close-on-exec keeps the test's own pipe ends out of the child. If the child inherited the write
// end of its own stdin, it would never see end of file there. The dup2 actions make copies without
// the flag.
void par(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
}

}  // namespace

std::string binario(const std::string& nome) { return std::string(ORVAN_BIN) + "/" + nome; }

ProcessoFilho::ProcessoFilho(const std::vector<std::string>& argv,
                             const std::map<std::string, std::optional<std::string>>& ambiente, BaseDoAmbiente base,
                             const std::optional<std::filesystem::path>& pasta_de_trabalho) {
  // Writing to a child that has ended must fail, not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> vars;
  // With any base other than Herdada the loop does not run, and the child gets only what
  // `ambiente` gives.
  for (char** e = environ; base == BaseDoAmbiente::Herdada && *e; ++e) {
    std::string s(*e);
    auto igual = s.find('=');
    if (igual != std::string::npos) vars[s.substr(0, igual)] = s.substr(igual + 1);
  }
  // Applied after the inherited variables so that these win. A name without a value is removed
  // from the child's environment.
  for (const auto& [nome, valor] : ambiente) {
    if (valor)
      vars[nome] = *valor;
    else
      vars.erase(nome);
  }
  std::vector<std::string> env_texto;
  for (const auto& [nome, valor] : vars) env_texto.push_back(nome + "=" + valor);
  // These arrays point into env_texto and argv_copia, so both must be complete before the pointers
  // are taken and stay alive until the spawn. Each array ends in a null pointer.
  std::vector<char*> envp, args;
  for (auto& s : env_texto) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copia = argv;
  for (auto& s : argv_copia) args.push_back(s.data());
  args.push_back(nullptr);

  int in[2], out[2], err[2];
  par(in);
  par(out);
  par(err);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
  posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, err[1], 2);
  // The change of folder comes before the program is executed, so a relative program path is
  // resolved from the new folder.
  if (pasta_de_trabalho) posix_spawn_file_actions_addchdir_np(&acoes, pasta_de_trabalho->c_str());
  // Does not search PATH, so args[0] must be a path. The error comes back as the result, not in
  // errno.
  int r = ::posix_spawn(&pid_, args[0], &acoes, nullptr, args.data(), envp.data());
  // The child's ends are closed here next. While the test kept the write ends of the outputs open,
  // reading them would never reach end of file.
  posix_spawn_file_actions_destroy(&acoes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  entrada_ = in[1];
  saida_ = out[0];
  erro_ = err[0];
  if (r != 0) throw std::runtime_error(argv[0] + ": " + std::strerror(r));
}

ProcessoFilho::~ProcessoFilho() {
  matar();
  for (int fd : {entrada_, saida_, erro_})
    if (fd >= 0) ::close(fd);
}

void ProcessoFilho::enviar(const std::string& linha) {
  std::string s = linha + "\n";
  const char* p = s.data();
  size_t resta = s.size();
  while (resta > 0) {
    // A pipe may take only part of the data, so the loop goes on from where the last write
    // stopped.
    ssize_t n = ::write(entrada_, p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("escrita para o filho: ") + std::strerror(errno));
    }
    p += n;
    resta -= static_cast<size_t>(n);
  }
}

void ProcessoFilho::fechar_entrada() {
  if (entrada_ >= 0) ::close(entrada_);
  // The -1 makes a second call do nothing and stops the destructor from closing the number again.
  entrada_ = -1;
}

// Cuts the stream at newlines whatever the size of the reads: "ab\ncd" stores "ab" and keeps "cd",
// and a later "e\n" completes "cde". An unfinished line is visible to texto but not to esperar.
void ProcessoFilho::guardar(Fluxo fluxo, const char* dados, size_t n) {
  auto i = static_cast<size_t>(fluxo);
  resto_[i].append(dados, n);
  size_t inicio = 0, fim;
  while ((fim = resto_[i].find('\n', inicio)) != std::string::npos) {
    linhas_[i].push_back(resto_[i].substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  resto_[i].erase(0, inicio);
}

// True means that the caller should look again, though perhaps no new line is complete. False
// means that time ran out, poll failed or both outputs are closed.
bool ProcessoFilho::ler(std::chrono::steady_clock::time_point ate) {
  pollfd fds[2] = {{saida_, POLLIN, 0}, {erro_, POLLIN, 0}};
  if (saida_ < 0 && erro_ < 0) return false;
  auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
  if (resta.count() < 0) return false;
  int r = ::poll(fds, 2, static_cast<int>(resta.count()));
  if (r < 0) return errno == EINTR;
  if (r == 0) return false;
  ler_prontos(fds, 2);
  return true;
}

void ProcessoFilho::ler_prontos(const pollfd* fds, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    // The negative test comes first because a closed stream's -1 would otherwise equal a closed
    // saida_ or erro_.
    int* alvo = fds[k].fd < 0 ? nullptr : fds[k].fd == saida_ ? &saida_ : fds[k].fd == erro_ ? &erro_ : nullptr;
    // A hang-up is read too: the pipe may still hold the last output, and only a read of 0 shows
    // its end.
    if (!alvo || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buf[65536];
    ssize_t lidos = ::read(*alvo, buf, sizeof buf);
    if (lidos > 0) {
      guardar(alvo == &saida_ ? Fluxo::Saida : Fluxo::Erro, buf, static_cast<size_t>(lidos));
    } else if (lidos == 0 || errno != EINTR) {
      ::close(*alvo);
      *alvo = -1;
    }
  }
}

const std::vector<std::string>& ProcessoFilho::linhas(Fluxo fluxo) const { return linhas_[static_cast<size_t>(fluxo)]; }

std::string ProcessoFilho::texto(Fluxo fluxo) const {
  std::string t;
  for (const auto& l : linhas(fluxo)) t += l + "\n";
  return t + resto_[static_cast<size_t>(fluxo)];
}

std::optional<size_t> ProcessoFilho::esperar(Fluxo fluxo, const std::function<bool(const std::string&)>& criterio,
                                             size_t desde, std::chrono::milliseconds prazo) {
  const auto ate = std::chrono::steady_clock::now() + prazo;
  const auto& ls = linhas_[static_cast<size_t>(fluxo)];
  // An index is used because reading appends to `ls` and may move its elements. It only goes
  // forward, so no line is tested twice.
  size_t i = desde;
  for (;;) {
    for (; i < ls.size(); ++i)
      if (criterio(ls[i])) return i;
    if (!ler(ate)) {
      // Nothing more arrived in time, or the child closed its outputs.
      for (; i < ls.size(); ++i)
        if (criterio(ls[i])) return i;
      // ler rounds the time left down to whole milliseconds and can give up slightly early, so the
      // clock is checked before the wait ends.
      if (std::chrono::steady_clock::now() >= ate || (saida_ < 0 && erro_ < 0)) return std::nullopt;
    }
  }
}

std::optional<size_t> ProcessoFilho::esperar_contendo(Fluxo fluxo, const std::string& trecho, size_t desde,
                                                      std::chrono::milliseconds prazo) {
  return esperar(
      fluxo, [&](const std::string& l) { return l.find(trecho) != std::string::npos; }, desde, prazo);
}

// Waits for both outputs to close before it asks for the status, so all the output is stored by
// then. A grandchild holding a pipe open can therefore use up the deadline. The result is the raw
// wait status: on Linux, exit code 3 comes back as 768.
std::optional<int> ProcessoFilho::esperar_fim(std::chrono::milliseconds prazo) {
  if (status_) return status_;
  const auto ate = std::chrono::steady_clock::now() + prazo;
  while ((saida_ >= 0 || erro_ >= 0) && std::chrono::steady_clock::now() < ate) ler(ate);
  if (saida_ >= 0 || erro_ >= 0) return std::nullopt;
  // Outputs closed: the child is ending; wait for its status within the deadline.
  return esperar_o_processo(
      std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now()));
}

// Watches the process itself, so it can return while a grandchild still holds the outputs open.
std::optional<int> ProcessoFilho::esperar_o_processo(std::chrono::milliseconds prazo) {
  if (status_) return status_;
  const auto ate = std::chrono::steady_clock::now() + prazo;
  // A pidfd lets us wait for the exit without a polling sleep.
  const int processo = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  std::optional<int> fim;
  for (;;) {
    int st = 0;
    // Asked before the deadline is checked, so even a spent `prazo` gets one look.
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = fim = st;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ate - std::chrono::steady_clock::now());
    if (resta.count() <= 0) break;
    // The outputs are drained during the wait, since a child blocked on a full pipe could not
    // exit.
    pollfd fds[3] = {{saida_, POLLIN, 0}, {erro_, POLLIN, 0}, {processo, POLLIN, 0}};
    // Without a pidfd (an old kernel), look again every 10 ms.
    const int espera =
        processo >= 0 ? static_cast<int>(resta.count()) : std::min<int>(10, static_cast<int>(resta.count()));
    if (::poll(fds, 3, espera) > 0) ler_prontos(fds, 2);
  }
  if (processo >= 0) ::close(processo);
  return fim;
}

void ProcessoFilho::matar() {
  // Once the child is reaped its pid may belong to another process, and a pid of 0 or below would
  // address a group of processes, so neither is signalled.
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  status_ = st;
}

}  // namespace orvan::teste
