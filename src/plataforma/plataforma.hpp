#pragma once
// The operating-system seam. Every OS call of the launcher goes through here;
// linux/ implements it now, a Win32 folder will implement the same header.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/resultado.hpp"

namespace orvan::plataforma {

namespace fs = std::filesystem;

// Per-user folders. Windows: LOCALAPPDATA / APPDATA. Linux: XDG_DATA_HOME or
// ~/.local/share, XDG_CONFIG_HOME or ~/.config. Absent when unset.
std::optional<fs::path> pasta_local();
std::optional<fs::path> pasta_roaming();
// The local data folder as the system knows it, even without the variables
// (the Windows known folder; here the account's home from the user database).
std::optional<fs::path> pasta_local_conhecida();

// The running executable's full path.
Resultado<fs::path> executavel_atual();
uint32_t id_do_processo();

// Wall clock as whole seconds since 1970 (never negative) and the monotonic clock.
int64_t segundos_utc();
using Instante = std::chrono::steady_clock::time_point;
inline Instante agora_monotonico() { return std::chrono::steady_clock::now(); }

// Starts `argv` (no shell) and waits for it; answers its exit code.
Resultado<int> executar_e_esperar(const std::vector<std::string>& argv);

// Cryptographic random bytes from the OS.
Feito<> bytes_aleatorios(void* destino, size_t tamanho);

// Waits up to `limite` for process `pid` to end. Answers true when it ended,
// false on time-out or failure to wait; absent when the process cannot be
// opened (already gone, or not ours to see).
std::optional<bool> esperar_processo(uint32_t pid, std::chrono::milliseconds limite);

// Whether a process whose executable name equals `nome` (ASCII case ignored) runs.
Resultado<bool> processo_rodando(std::string_view nome);

// Primary language of the user's UI, as a lower-case ISO 639-1 code ("pt", "es", ...).
std::string idioma_da_interface();

// Files. An Arquivo is a file descriptor here and a HANDLE on Windows.
using Arquivo = std::intptr_t;
Resultado<Arquivo> criar_novo(const fs::path& caminho);       // O_EXCL; returns a descriptor/handle
Feito<> descarregar(Arquivo arquivo);                          // fsync
Feito<> descarregar_pasta(const fs::path& pasta);          // fsync of a folder after a rename
Feito<> fechar(Arquivo arquivo);
Feito<> renomear_sobre(const fs::path& de, const fs::path& para);  // atomic replace
Feito<> truncar(Arquivo arquivo, uint64_t tamanho);
Feito<> apagar(const fs::path& caminho);
Resultado<std::vector<fs::path>> listar_pasta(const fs::path& pasta);
// Opens for appending (creating it, sharing allowed), writes `dados` in one
// call and closes: the log holds no handle between lines.
Feito<> acrescentar(const fs::path& arquivo, std::string_view dados);
// Writes to standard error in one call, ignoring failures.
void escrever_no_stderr(std::string_view texto);

// Incremental SHA-256 from the system's cryptography (libcrypto here).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void acrescentar(const void* dados, size_t tamanho);
  // The digest; fails if the library failed at any step.
  Resultado<std::array<uint8_t, 32>> concluir();

 private:
  void* estado_;
  bool falhou_ = false;
};

// File work of the executable replacement.
// A failure with what the caller must tell apart: the file in use by another
// process (Windows error 32) and access denied (Windows error 5).
struct FalhaDeArquivo {
  std::string texto;
  bool em_uso = false;
  bool acesso_negado = false;
};
// Opens for reading, shared with other readers, writers and deleters.
Resultado<Arquivo> abrir_para_leitura(const fs::path& caminho);
// Reads up to `tamanho` bytes at the current position; 0 at the end.
Resultado<size_t> ler(Arquivo arquivo, void* destino, size_t tamanho);
// Writes all of `dados` at the current position.
Feito<> escrever_tudo(Arquivo arquivo, std::string_view dados);
Feito<> posicionar(Arquivo arquivo, uint64_t deslocamento);
// Starts writing a written range to the device without waiting, so a later
// descarregar has less left to do (a no-op where the system has no such call).
void adiantar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho);
// Lets the file be run as a program (a no-op where every file can be).
Feito<> marcar_executavel(Arquivo arquivo);
// Renames the open file `arquivo`, now at `atual`, to `novo` in the same
// folder, replacing a file of that name. Windows renames through the handle.
Resultado<Vazio, FalhaDeArquivo> renomear_aberto(Arquivo arquivo, const fs::path& atual, const fs::path& novo);
// Renames a closed file, replacing a file of that name.
Resultado<Vazio, FalhaDeArquivo> renomear(const fs::path& de, const fs::path& para);
// Whether the system itself refuses to replace the file of a running program.
// Windows does; POSIX lets the rename through (the process keeps the old file).
extern const bool kRecusaTrocarProgramaEmUso;

// Reads a whole file. `inexistente` when the system says it does not exist;
// any other failure carries the system's text.
struct FalhaDeLeitura {
  bool inexistente = false;
  std::string texto;
};
Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho);

// Text of the last OS error number, for log lines.
std::string texto_do_erro_do_sistema(int codigo);

// Update area: record writes and a detached start.
// Opens for writing, creating the file or truncating an existing one.
Resultado<Arquivo> abrir_para_gravar(const fs::path& caminho);
// Starts `argv` (no shell) in a session of its own, without waiting for it
// or keeping anything of it; it keeps the standard streams. Answers its pid.
Resultado<uint32_t> iniciar_solto(const std::vector<std::string>& argv);
// Flushes the standard streams and ends the process at once with `codigo`.
[[noreturn]] void encerrar_processo(int codigo);

}  // namespace orvan::plataforma
