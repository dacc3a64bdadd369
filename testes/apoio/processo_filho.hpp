#pragma once
// A child process started from an argument vector (never a shell), with
// pipes on its standard input, output and error. Every wait is bounded.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvan::teste {

class ProcessoFilho {
 public:
  // `ambiente`: variables set (or replaced) on top of this process's own.
  explicit ProcessoFilho(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& ambiente = {});
  ~ProcessoFilho();  // kills the child if it still runs
  ProcessoFilho(const ProcessoFilho&) = delete;
  ProcessoFilho& operator=(const ProcessoFilho&) = delete;

  void escrever_linha(const std::string& linha);
  // The next line of standard output (without "\n"), or nothing after `limite` or at its end.
  std::optional<std::string> ler_linha(std::chrono::milliseconds limite);
  void fechar_entrada();
  // The exit code (128 + signal when killed), or nothing after `limite`.
  std::optional<int> esperar(std::chrono::milliseconds limite);
  // Standard error so far.
  std::string erros() const;
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int entrada_ = -1, saida_ = -1;
  std::string pendente_;  // read from standard output, not yet a whole line
  std::optional<int> codigo_;
  mutable std::mutex trava_;
  std::string erros_;
  std::thread leitor_de_erros_;
};

}  // namespace orvan::teste
