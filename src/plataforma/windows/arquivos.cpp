/*
 * Carries out file work directly on Win32 calls, with an Arquivo holding the value of a HANDLE.
 * Most handles come from one shared open helper, and the caller passes them to the read, write,
 * position, truncate, flush and rename calls, then gives them up through fechar. Calls that take a
 * path and read or append whole contents open and close a handle of their own. Failures come back
 * as results carrying the system's text, and the two renames and the whole-file read also classify
 * the error code. Steps that Windows has no use for here simply succeed.
 */
#include "plataforma/arquivos.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "plataforma/windows/falha_do_sistema.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {
HANDLE h(Arquivo a) { return reinterpret_cast<HANDLE>(a); }
Arquivo a(HANDLE h) { return reinterpret_cast<Arquivo>(h); }

std::string nome(const fs::path& p) { return para_utf8(p.native()); }

// Takes the code as a parameter so that text and flags describe the same failure. The first flag
// marks a file held by another handle or lock, the second a denied access.
FalhaDeArquivo falha_de_arquivo(const std::string& onde, DWORD e) {
  return FalhaDeArquivo{falha_do_sistema(onde, e), e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION,
                        e == ERROR_ACCESS_DENIED};
}

// Lets others read, write, rename and delete while our handle is open. Without FILE_SHARE_DELETE,
// a rename of the path would fail with a sharing violation for as long as we held it.
constexpr DWORD kTodos = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Every handle we write through may also be renamed through (DELETE access),
// as the executable swap does with the file it has just written.
Resultado<Arquivo> abrir(const fs::path& caminho, DWORD acesso, DWORD criacao) {
  HANDLE x = ::CreateFileW(caminho.c_str(), acesso, kTodos, nullptr, criacao, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (x == INVALID_HANDLE_VALUE) return erro(falha_do_sistema(nome(caminho)));
  return a(x);
}
}  // namespace

// CREATE_NEW makes the existence check and the creation one step: if the name is taken the call
// fails and the existing file stays untouched.
Resultado<Arquivo> criar_novo(const fs::path& caminho) {
  return abrir(caminho, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW);
}

Resultado<Arquivo> abrir_existente(const fs::path& caminho) {
  auto x = abrir(caminho, GENERIC_READ | GENERIC_WRITE | DELETE, OPEN_EXISTING);
  if (!x) return x;
  // CreateFileW also opens devices and pipes by name, so a successful open does not prove there is
  // a file on disk. The handle has to be closed here because the caller receives only the error.
  if (::GetFileType(h(*x)) != FILE_TYPE_DISK) {
    ::CloseHandle(h(*x));
    return erro(nome(caminho) + ": nao e um arquivo comum");
  }
  return x;
}

Resultado<uint64_t> tamanho_do_aberto(Arquivo arquivo) {
  LARGE_INTEGER t{};
  if (!::GetFileSizeEx(h(arquivo), &t)) return erro(falha_do_sistema("GetFileSizeEx"));
  return static_cast<uint64_t>(t.QuadPart);
}

// FlushFileBuffers needs a handle with write access, so one from abrir_para_leitura fails here.
Feito<> descarregar(Arquivo arquivo) {
  if (!::FlushFileBuffers(h(arquivo))) return erro(falha_do_sistema("FlushFileBuffers"));
  return feito;
}

// NTFS journals a rename itself, and Windows has no flush of a folder that an
// ordinary user may call (FlushFileBuffers on a folder needs admin rights).
Feito<> descarregar_pasta(const fs::path&) { return feito; }

Feito<> fechar(Arquivo arquivo) {
  if (!::CloseHandle(h(arquivo))) return erro(falha_do_sistema("CloseHandle"));
  return feito;
}

Feito<> renomear_sobre(const fs::path& de, const fs::path& para) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
  // which could be seen half done. WRITE_THROUGH holds the return until the move is on disk.
  if (!::MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return erro(falha_do_sistema(nome(de) + " -> " + nome(para)));
  return feito;
}

// Sets the end of file by value, so the handle's current position neither matters nor moves. A
// size beyond the present end extends the file.
Feito<> truncar(Arquivo arquivo, uint64_t tamanho) {
  FILE_END_OF_FILE_INFO fim{};
  fim.EndOfFile.QuadPart = static_cast<LONGLONG>(tamanho);
  if (!::SetFileInformationByHandle(h(arquivo), FileEndOfFileInfo, &fim, sizeof fim))
    return erro(falha_do_sistema("SetFileInformationByHandle"));
  return feito;
}

Feito<> apagar(const fs::path& caminho) {
  if (!::DeleteFileW(caminho.c_str())) return erro(falha_do_sistema(nome(caminho)));
  return feito;
}

Resultado<std::vector<fs::path>> listar_pasta(const fs::path& pasta) {
  std::error_code ec;
  std::vector<fs::path> itens;
  // An error while opening or advancing ends the loop through `ec`; the items gathered so far are
  // then dropped, so a caller never takes a partial list for a full one. The order is whatever the
  // file system gives.
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) itens.push_back(it->path());
  if (ec) return erro(nome(pasta) + ": " + ec.message());
  return itens;
}

Feito<> acrescentar(const fs::path& arquivo, std::string_view dados) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system place each write at the current end
  // of file, even when other handles append too. OPEN_ALWAYS creates a file that does not exist
  // yet.
  HANDLE x =
      ::CreateFileW(arquivo.c_str(), FILE_APPEND_DATA, kTodos, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (x == INVALID_HANDLE_VALUE) return erro(texto_do_erro_windows(::GetLastError()));
  DWORD n = 0;
  const BOOL ok = ::WriteFile(x, dados.data(), static_cast<DWORD>(dados.size()), &n, nullptr);
  // Read before CloseHandle, which may replace the thread's last error.
  const DWORD e = ::GetLastError();
  ::CloseHandle(x);
  if (!ok) return erro(texto_do_erro_windows(e));
  if (n != dados.size()) return erro(std::string("escrita incompleta"));
  return feito;
}

// Gives up silently, since there is nowhere left to report a failure. A write that succeeds with
// zero bytes also stops it, or the loop would never end.
void escrever_no_stderr(std::string_view texto) {
  HANDLE x = ::GetStdHandle(STD_ERROR_HANDLE);
  if (x == nullptr || x == INVALID_HANDLE_VALUE) return;
  const char* p = texto.data();
  size_t resta = texto.size();
  while (resta > 0) {
    DWORD n = 0;
    if (!::WriteFile(x, p, static_cast<DWORD>(std::min<size_t>(resta, 1u << 30)), &n, nullptr) || n == 0) return;
    p += n;
    resta -= n;
  }
}

// Windows will not let the file of a running program be overwritten or replaced by a rename onto
// its name.
const bool kRecusaTrocarProgramaEmUso = true;

Resultado<Arquivo> abrir_para_leitura(const fs::path& caminho) { return abrir(caminho, GENERIC_READ, OPEN_EXISTING); }

Resultado<size_t> ler(Arquivo arquivo, void* destino, size_t tamanho) {
  DWORD n = 0;
  // ReadFile counts in a DWORD: a request of 4 GiB cast directly would become 0 and look like end
  // of file. Capped at 1 GiB, it gives a short read instead, so callers must go by the returned
  // count.
  const DWORD pedido = static_cast<DWORD>(std::min<size_t>(tamanho, 1u << 30));
  if (!::ReadFile(h(arquivo), destino, pedido, &n, nullptr)) {
    const DWORD e = ::GetLastError();
    // A pipe whose writer has closed reports an error, not zero bytes; both forms of end of input
    // become 0 here.
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return size_t{0};
    return erro(falha_do_sistema("ReadFile", e));
  }
  return static_cast<size_t>(n);
}

// Repeats until nothing remains, as one WriteFile takes at most 1 GiB here. On failure, earlier
// pieces may already be written.
Feito<> escrever_tudo(Arquivo arquivo, std::string_view dados) {
  const char* p = dados.data();
  size_t resta = dados.size();
  while (resta > 0) {
    DWORD n = 0;
    if (!::WriteFile(h(arquivo), p, static_cast<DWORD>(std::min<size_t>(resta, 1u << 30)), &n, nullptr))
      return erro(falha_do_sistema("WriteFile"));
    p += n;
    resta -= n;
  }
  return feito;
}

Feito<> posicionar(Arquivo arquivo, uint64_t deslocamento) {
  LARGE_INTEGER d{};
  d.QuadPart = static_cast<LONGLONG>(deslocamento);
  if (!::SetFilePointerEx(h(arquivo), d, nullptr, FILE_BEGIN)) return erro(falha_do_sistema("SetFilePointerEx"));
  return feito;
}

// Windows has no call to start or await the write-back of a range.
void adiantar_gravacao(Arquivo, uint64_t, uint64_t) {}
void esperar_gravacao(Arquivo, uint64_t, uint64_t) {}

// Every file may be run as a program on Windows.
Feito<> marcar_executavel(Arquivo) { return feito; }

// Renames through the handle, so the old path is not needed. The handle must have DELETE access,
// as those from criar_novo, abrir_existente and abrir_para_gravar do; one from abrir_para_leitura
// is refused.
Resultado<Vazio, FalhaDeArquivo> renomear_aberto(Arquivo arquivo, const fs::path&, const fs::path& novo) {
  // FILE_RENAME_INFO ends in the new name, inline.
  const std::wstring& alvo = novo.native();
  // The structure already counts one character of the name, so this is slightly more than enough.
  // FileNameLength is in bytes without a terminator: a name of 8 characters gives 16.
  std::vector<unsigned char> bloco(sizeof(FILE_RENAME_INFO) + alvo.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(bloco.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(alvo.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, alvo.data(), alvo.size() * sizeof(wchar_t));
  if (!::SetFileInformationByHandle(h(arquivo), FileRenameInfo, info, static_cast<DWORD>(bloco.size())))
    return erro(falha_de_arquivo("SetFileInformationByHandle -> " + nome(novo), ::GetLastError()));
  return feito;
}

// The same move as renomear_sobre, but its error lets the caller tell a file in use or a denied
// access from other failures.
Resultado<Vazio, FalhaDeArquivo> renomear(const fs::path& de, const fs::path& para) {
  if (!::MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return erro(falha_de_arquivo(nome(de) + " -> " + nome(para), ::GetLastError()));
  return feito;
}

// CREATE_ALWAYS empties a file that already exists. The handle has no read access, so ler fails on
// it.
Resultado<Arquivo> abrir_para_gravar(const fs::path& caminho) {
  return abrir(caminho, GENERIC_WRITE | DELETE, CREATE_ALWAYS);
}

Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho) {
  HANDLE x =
      ::CreateFileW(caminho.c_str(), GENERIC_READ, kTodos, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (x == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    // The flag tells a missing file or folder from other failures; an error during reading,
    // further down, always leaves it false.
    return erro(FalhaDeLeitura{e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND, texto_do_erro_windows(e)});
  }
  std::string dados;
  std::vector<char> pedaco(65536);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(x, pedaco.data(), static_cast<DWORD>(pedaco.size()), &n, nullptr)) {
      const DWORD e = ::GetLastError();
      ::CloseHandle(x);
      return erro(FalhaDeLeitura{false, texto_do_erro_windows(e)});
    }
    if (n == 0) break;
    dados.append(pedaco.data(), n);
  }
  ::CloseHandle(x);
  return dados;
}

// Codes here are what the callers hand over: Windows error codes from this
// layer, std::error_code values from std::filesystem (also Windows codes).
std::string texto_do_erro_do_sistema(int codigo) { return texto_do_erro_windows(static_cast<DWORD>(codigo)); }

// Resolves a link only when the last component is a reparse point. Other paths, and those whose
// attributes cannot be read, such as a missing file, come back unchanged.
Resultado<fs::path> alvo_final(const fs::path& caminho) {
  const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
  if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT)) return caminho;
  // Access 0 is enough to ask for the name, and BACKUP_SEMANTICS is required to open a folder. The
  // open follows the link, so the handle belongs to its target.
  HANDLE h = ::CreateFileW(caminho.c_str(), 0, kTodos, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return erro(caminho.string() + ": " + texto_do_erro_windows(::GetLastError()));
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  // When the buffer is too small the call returns the size needed, terminator included; on
  // success, the length without it. A path of 300 characters returns 301 against 260, so the
  // buffer grows to 302 and the second call returns 300.
  if (n >= final.size()) {
    final.resize(n + 1);
    n = ::GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  const DWORD e = ::GetLastError();
  ::CloseHandle(h);
  if (n == 0 || n >= final.size()) return erro(caminho.string() + ": " + texto_do_erro_windows(e));
  final.resize(n);
  return fs::path(final);
}

// Looks at the read-only attribute alone, not at access rights; a path that cannot be examined
// counts as not protected.
bool protegido_contra_escrita(const fs::path& caminho) {
  const DWORD atributos = ::GetFileAttributesW(caminho.c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY);
}

// Copies nothing: the open file keeps the permissions it already has.
Feito<> copiar_permissoes(const fs::path&, Arquivo) { return feito; }

}  // namespace orvan::plataforma
