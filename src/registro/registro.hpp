#pragma once
// The launcher log: one plain-text file per user, rotated at 1 MiB, written a
// line at a time. Never fails towards its callers.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan {

namespace fs = std::filesystem;

inline constexpr size_t kTetoDaLinha = 2048;
inline constexpr uint64_t kTetoDoArquivo = 1048576;
inline constexpr size_t kMaxPendentes = 64;

// "2025-03-07 18:04:09Z [4312] " into `destino`; answers its length. No
// allocation, so a signal handler may call it.
inline constexpr size_t kTamanhoDoSelo = 48;
size_t formatar_selo(int64_t segundos_utc, uint32_t pid, char (&destino)[kTamanhoDoSelo]);
// "2025-03-07 18:04:09Z [4312] message", cleaned and capped.
std::string formatar_linha(int64_t segundos_utc, uint32_t pid, std::string_view mensagem);
std::string limpar(std::string_view linha);
std::string cortar(std::string linha);

// The process-wide log state. Tests may build their own instance.
class Registro {
 public:
  void registrar(std::string_view mensagem);
  // Sets (or changes) the folder, then writes out the held-back lines.
  void definir_pasta(const fs::path& pasta);
  std::optional<fs::path> pasta() const;
  // For the panic hook: writes an already formatted line, waiting for the
  // mutex at most `limite`. False when the mutex could not be had.
  bool gravar_com_limite(const std::string& linha, std::chrono::milliseconds limite);
  // The same from a signal handler: no allocation, so a line while no folder
  // is known is dropped (it has gone to standard error).
  bool gravar_no_sinal(const char* linha, size_t tamanho, std::chrono::milliseconds limite);
  // Only for tests of the panic hook: the mutex a stuck thread may hold.
  std::timed_mutex& trava_para_testes() { return trava_; }

 private:
  void gravar(const std::string& linha);                    // under trava_
  void gravar_no_sinal(const char* linha, size_t tamanho);  // under trava_

  mutable std::timed_mutex trava_;
  std::optional<fs::path> pasta_;
  std::vector<std::string> pendentes_;
  // pasta_ as a C string for gravar_no_sinal; empty when unknown or too long.
  char pasta_crua_[4096] = {};
};

Registro& registro_do_processo();

// Writes one line to the process log.
inline void registrar(std::string_view mensagem) { registro_do_processo().registrar(mensagem); }

}  // namespace orvan
