#include "processo_filho.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace orvan::teste {

ProcessoFilho::ProcessoFilho(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& ambiente) {
  std::map<std::string, std::string> variaveis;
  for (char** e = environ; *e; ++e) {
    std::string s(*e);
    auto igual = s.find('=');
    if (igual != std::string::npos) variaveis[s.substr(0, igual)] = s.substr(igual + 1);
  }
  for (const auto& [k, v] : ambiente) variaveis[k] = v;
  std::vector<std::string> env_textos;
  for (const auto& [k, v] : variaveis) env_textos.push_back(k + "=" + v);
  std::vector<char*> env_ptrs, argv_ptrs;
  for (auto& s : env_textos) env_ptrs.push_back(s.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> argv_copia = argv;
  for (auto& s : argv_copia) argv_ptrs.push_back(s.data());
  argv_ptrs.push_back(nullptr);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe falhou");
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
  posix_spawn_file_actions_adddup2(&acoes, out[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, err[1], 2);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv_ptrs[0], &acoes, nullptr, argv_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&acoes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    throw std::runtime_error("nao iniciei " + argv[0] + ": " + std::strerror(rc));
  }
  pid_ = pid;
  entrada_ = in[1];
  saida_ = out[0];
  leitor_de_erros_ = std::thread([this, fd = err[0]] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard t(trava_);
      erros_.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
  });
}

ProcessoFilho::~ProcessoFilho() {
  fechar_entrada();
  if (!codigo_ && !esperar(std::chrono::milliseconds(0))) {
    ::kill(pid_, SIGKILL);
    esperar(std::chrono::seconds(10));
  }
  if (saida_ >= 0) ::close(saida_);
  if (leitor_de_erros_.joinable()) leitor_de_erros_.join();
}

void ProcessoFilho::escrever_linha(const std::string& linha) {
  std::string s = linha + "\n";
  const char* p = s.data();
  size_t resta = s.size();
  while (resta > 0) {
    ssize_t n = ::write(entrada_, p, resta);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("escrita no filho falhou");
    p += n;
    resta -= static_cast<size_t>(n);
  }
}

std::optional<std::string> ProcessoFilho::ler_linha(std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    if (auto nl = pendente_.find('\n'); nl != std::string::npos) {
      std::string linha = pendente_.substr(0, nl);
      pendente_.erase(0, nl + 1);
      return linha;
    }
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) return std::nullopt;
    pollfd p{saida_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(resta.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(saida_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    pendente_.append(buf, static_cast<size_t>(n));
  }
}

void ProcessoFilho::fechar_entrada() {
  if (entrada_ >= 0) ::close(entrada_);
  entrada_ = -1;
}

std::optional<int> ProcessoFilho::esperar(std::chrono::milliseconds limite) {
  if (codigo_) return codigo_;
  const auto fim = std::chrono::steady_clock::now() + limite;
  for (;;) {
    int estado = 0;
    pid_t r = ::waitpid(pid_, &estado, WNOHANG);
    if (r == pid_) {
      codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
      return codigo_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= fim) return std::nullopt;
    // No child-exit descriptor to wait on portably here: poll the state briefly.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ProcessoFilho::erros() const {
  std::lock_guard t(trava_);
  return erros_;
}

}  // namespace orvan::teste
