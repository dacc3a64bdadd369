#pragma once
// The operating-system seam. Every OS call of the launcher goes through here;
// linux/ implements it now, a Win32 folder will implement the same header.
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

// Reads a whole file. `inexistente` when the system says it does not exist;
// any other failure carries the system's text.
struct FalhaDeLeitura {
  bool inexistente = false;
  std::string texto;
};
Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho);

// Text of the last OS error number, for log lines.
std::string texto_do_erro_do_sistema(int codigo);

}  // namespace orvan::plataforma
