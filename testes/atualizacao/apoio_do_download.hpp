#pragma once
// Small fixtures of the download and swap tests: temporary folders, files,
// the log lines of a test, and child processes.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "registro/registro.hpp"

extern char** environ;

namespace orvan::teste {

namespace fs = std::filesystem;

inline std::vector<std::string> nomes_na_pasta(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Sends the process log to a folder of this test; linhas() answers the
// messages (without time stamp and pid) that carry `etiqueta`.
class RegistroDoTeste {
 public:
  RegistroDoTeste() { registro_do_processo().definir_pasta(pasta_.caminho()); }
  std::vector<std::string> linhas(const std::string& etiqueta = "[atualizacao] ") const {
    std::vector<std::string> saida;
    std::ifstream in(pasta_.caminho() / "launcher.log");
    for (std::string l; std::getline(in, l);) {
      auto p = l.find("] ");
      if (p == std::string::npos) continue;
      std::string msg = l.substr(p + 2);
      if (msg.rfind(etiqueta, 0) == 0) saida.push_back(msg);
    }
    return saida;
  }

 private:
  PastaTemporaria pasta_;
};

// A child process started from an argument vector, its standard output read
// line by line; killed and reaped at the end of the test if still running.
class Filho {
 public:
  explicit Filho(const std::vector<std::string>& argv, const std::vector<std::string>& ambiente_extra = {}) {
    int canos[2];
    if (::pipe(canos) != 0) return;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canos[1], 1);
    posix_spawn_file_actions_addclose(&acoes, canos[0]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> amb;
    for (char** e = environ; *e; ++e) amb.emplace_back(*e);
    for (const auto& e : ambiente_extra) amb.push_back(e);
    std::vector<char*> env;
    for (auto& e : amb) env.push_back(e.data());
    env.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &acoes, nullptr, args.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canos[1]);
    leitura_ = canos[0];
  }
  ~Filho() {
    matar();
    if (leitura_ >= 0) ::close(leitura_);
  }
  pid_t pid() const { return pid_; }

  // The next line of standard output, waiting at most `limite`.
  std::optional<std::string> linha(std::chrono::milliseconds limite = std::chrono::seconds(20)) {
    auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
      auto nl = sobra_.find('\n');
      if (nl != std::string::npos) {
        std::string l = sobra_.substr(0, nl);
        sobra_.erase(0, nl + 1);
        return l;
      }
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return std::nullopt;
      pollfd p{leitura_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(leitura_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      sobra_.append(buf, static_cast<size_t>(n));
    }
  }
  // Reads lines until one starts with `prefixo`.
  std::optional<std::string> esperar_linha(const std::string& prefixo) {
    while (auto l = linha())
      if (l->rfind(prefixo, 0) == 0) return l;
    return std::nullopt;
  }
  void matar() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    esperar();
  }
  int esperar() {
    if (pid_ <= 0) return -1;
    int estado = 0;
    while (::waitpid(pid_, &estado, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  }

 private:
  pid_t pid_ = -1;
  int leitura_ = -1;
  std::string sobra_;
};

}  // namespace orvan::teste
