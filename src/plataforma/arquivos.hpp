#pragma once
// Files: whole-file reads, descriptor-level writes, renames and flushes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::plataforma {

namespace fs = std::filesystem;

// Files. An Arquivo is a file descriptor here and a HANDLE on Windows.
using Arquivo = std::intptr_t;
Resultado<Arquivo> criar_novo(const fs::path& caminho);  // O_EXCL; returns a descriptor/handle
// Opens an existing regular file with the access criar_novo gives (read, write,
// rename); never creates one, never follows a symbolic link (POSIX).
Resultado<Arquivo> abrir_existente(const fs::path& caminho);
Resultado<uint64_t> tamanho_do_aberto(Arquivo arquivo);
Feito<> descarregar(Arquivo arquivo);              // fsync
Feito<> descarregar_pasta(const fs::path& pasta);  // fsync of a folder after a rename
Feito<> fechar(Arquivo arquivo);
Feito<> renomear_sobre(const fs::path& de, const fs::path& para);  // atomic replace
Feito<> truncar(Arquivo arquivo, uint64_t tamanho);
Feito<> apagar(const fs::path& caminho);
Resultado<std::vector<fs::path>> listar_pasta(const fs::path& pasta);
// Opens for appending (creating it, sharing allowed), writes `dados` in one
// call and closes: the log holds no handle between lines.
Feito<> acrescentar(const fs::path& arquivo, std::string_view dados);
// Writes to standard error in one call, ignoring failures. Allocates nothing
// and only calls write(2): safe in a signal handler.
void escrever_no_stderr(std::string_view texto);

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
// Waits until a range handed to adiantar_gravacao is on the device, so that
// the part of a file not yet written back stays bounded (a no-op where the
// system has no such call). Write errors surface at the next descarregar.
void esperar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho);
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

// Opens for writing, creating the file or truncating an existing one.
Resultado<Arquivo> abrir_para_gravar(const fs::path& caminho);

// Reads a whole file. `inexistente` when the system says it does not exist;
// any other failure carries the system's text.
struct FalhaDeLeitura {
  bool inexistente = false;
  std::string texto;
};
Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho);

// The file a path finally names, following symbolic links (a dangling one
// names its missing target); the path itself when it is no link.
Resultado<fs::path> alvo_final(const fs::path& caminho);
// Whether the file is marked read-only (POSIX: no write bit at all, or this
// process may not write it). False when it does not exist.
bool protegido_contra_escrita(const fs::path& caminho);
// Gives the open file the permission bits of the file at `modelo`, so that a
// replacement keeps them; nothing when `modelo` does not exist (a no-op on
// Windows, where a replaced file's access comes from its folder).
Feito<> copiar_permissoes(const fs::path& modelo, Arquivo arquivo);

// Text of the last OS error number, for log lines.
std::string texto_do_erro_do_sistema(int codigo);

}  // namespace orvan::plataforma
