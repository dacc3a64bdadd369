#pragma once
// A real child process for tests: started from an argument vector with a
// chosen environment, its standard input written by the test and its
// standard output and error read line by line until an expected line comes.
#ifndef _WIN32
#include <poll.h>
#endif
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvan::teste {

enum class Fluxo { Saida, Erro };

// What the child's environment starts from before `ambiente` is applied.
enum class BaseDoAmbiente { Herdada, Vazia };

class ProcessoFilho {
 public:
  // `ambiente`: variables to set (a value) or to remove (nullopt) on top of
  // this process's environment, or of an empty one. `pasta_de_trabalho`: the
  // child's working folder (this process's when absent). Returns once the
  // program has been executed (posix_spawn waits for the exec).
  ProcessoFilho(const std::vector<std::string>& argv,
                const std::map<std::string, std::optional<std::string>>& ambiente = {},
                BaseDoAmbiente base = BaseDoAmbiente::Herdada,
                const std::optional<std::filesystem::path>& pasta_de_trabalho = std::nullopt);
  ~ProcessoFilho();  // kills the child if it still runs
  ProcessoFilho(const ProcessoFilho&) = delete;
  ProcessoFilho& operator=(const ProcessoFilho&) = delete;

  pid_t pid() const { return pid_; }
  void enviar(const std::string& linha);  // adds the line feed
  void fechar_entrada();

  // Index of the first line of `fluxo`, at or after `desde`, that satisfies
  // `criterio`, reading more output until `prazo` runs out; nullopt then.
  std::optional<size_t> esperar(Fluxo fluxo, const std::function<bool(const std::string&)>& criterio, size_t desde = 0,
                                std::chrono::milliseconds prazo = std::chrono::seconds(15));
  std::optional<size_t> esperar_contendo(Fluxo fluxo, const std::string& trecho, size_t desde = 0,
                                         std::chrono::milliseconds prazo = std::chrono::seconds(15));
  // Lines read so far.
  const std::vector<std::string>& linhas(Fluxo fluxo) const;
  // Everything read so far, byte for byte (a last line without its line feed
  // included).
  std::string texto(Fluxo fluxo) const;

  // Reads everything until both outputs close and the child ends; answers the
  // wait status (as waitpid gives it; on Windows the exit code), or nullopt
  // when `prazo` runs out.
  std::optional<int> esperar_fim(std::chrono::milliseconds prazo = std::chrono::seconds(15));
  // Waits for the child itself to end, reading its outputs meanwhile without
  // waiting for them to close (a process it started may still hold them).
  std::optional<int> esperar_o_processo(std::chrono::milliseconds prazo = std::chrono::seconds(15));
  // Kills the child (SIGKILL, TerminateProcess) and reaps it, if it still runs.
  void matar();

 private:
  // Reads what is available, waiting at most `ate`; false when nothing more
  // will come (both outputs closed) or the time ran out.
  bool ler(std::chrono::steady_clock::time_point ate);
#ifdef _WIN32
  // Threads read the child's outputs into this, `ler` takes from it.
  struct Leitura;
  std::shared_ptr<Leitura> leitura_;
  void* processo_ = nullptr;  // the child's process handle
#else
  // Reads the outputs that `fds` (as poll left them) say are readable.
  void ler_prontos(const pollfd* fds, size_t n);
#endif
  void guardar(Fluxo fluxo, const char* dados, size_t n);

  pid_t pid_ = -1;
  int entrada_ = -1;
  int saida_ = -1;
  int erro_ = -1;
  std::string resto_[2];
  std::vector<std::string> linhas_[2];
  std::optional<int> status_;
};

// Path of an executable built into ORVAN_BIN.
std::string binario(const std::string& nome);

}  // namespace orvan::teste
