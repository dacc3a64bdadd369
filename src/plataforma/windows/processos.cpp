#include "plataforma/processos.hpp"

#include <windows.h>
// windows.h first
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "base/texto_ascii.hpp"
#include "plataforma/windows/alca.hpp"
#include "plataforma/windows/falha_do_sistema.hpp"
#include "plataforma/windows/inicio_de_processo.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {

// An inheritable copy of a standard handle, or of the null device when the
// handle is missing, for a child's STARTUPINFO.
HANDLE herdavel(HANDLE origem, bool leitura) {
  HANDLE copia = nullptr;
  if (origem && origem != INVALID_HANDLE_VALUE &&
      ::DuplicateHandle(::GetCurrentProcess(), origem, ::GetCurrentProcess(), &copia, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return copia;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(L"NUL", leitura ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       OPEN_EXISTING, 0, nullptr);
}

// Starts a program with exactly these handles inherited, nothing else of ours.
Resultado<PROCESS_INFORMATION> iniciar(const std::vector<std::string>& argv, bool procurar, HANDLE entrada,
                                       HANDLE saida, HANDLE erros, DWORD flags) {
  return iniciar_processo({argv, procurar, entrada, saida, erros, flags, nullptr});
}
}  // namespace

Resultado<fs::path> executavel_atual() {
  std::wstring caminho(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
    if (n == 0) return erro(falha_do_sistema("GetModuleFileNameW"));
    if (n < caminho.size()) {
      caminho.resize(n);
      return fs::path(caminho);
    }
    caminho.resize(caminho.size() * 2);  // truncated: try a bigger buffer
  }
}

std::vector<std::string> argumentos_do_programa(int, char**) {
  int n = 0;
  LPWSTR* lista = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> saida;
  for (int i = 1; lista && i < n; ++i) saida.push_back(para_utf8(lista[i]));
  ::LocalFree(lista);
  return saida;
}

uint32_t id_do_processo() { return static_cast<uint32_t>(::GetCurrentProcessId()); }

std::optional<bool> esperar_processo(uint32_t pid, std::chrono::milliseconds limite, const Pausa&) {
  if (pid == 0) return std::nullopt;
  Alca p{::OpenProcess(SYNCHRONIZE, FALSE, pid)};
  if (!p.h) return std::nullopt;  // gone, or not ours to see
  const auto ms = limite.count() < 0 ? 0 : limite.count();
  const DWORD espera = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  return ::WaitForSingleObject(p.h, espera) == WAIT_OBJECT_0;
}

Resultado<bool> processo_rodando(std::string_view nome) {
  Alca foto{::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
  if (foto.h == INVALID_HANDLE_VALUE) return erro(falha_do_sistema("CreateToolhelp32Snapshot"));
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  if (!::Process32FirstW(foto.h, &e)) return erro(falha_do_sistema("Process32FirstW"));
  do {
    if (igual_sem_caixa_ascii(para_utf8(e.szExeFile), nome)) return true;
  } while (::Process32NextW(foto.h, &e));
  return false;
}

Resultado<int> executar_e_esperar(const std::vector<std::string>& argv) {
  if (argv.empty()) return erro("nada para executar");
  // The child reads nothing of ours and writes its chatter to our standard
  // error: our standard input and output may carry a protocol (orvan-nucleo).
  Alca nada{herdavel(nullptr, true)};
  Alca saida{herdavel(::GetStdHandle(STD_ERROR_HANDLE), false)};
  Alca erros{herdavel(::GetStdHandle(STD_ERROR_HANDLE), false)};
  auto pi = iniciar(argv, true, nada.h, saida.h, erros.h, 0);
  if (!pi) return erro(pi.erro());
  Alca processo{pi->hProcess}, linha{pi->hThread};
  ::WaitForSingleObject(processo.h, INFINITE);
  DWORD codigo = 0;
  if (!::GetExitCodeProcess(processo.h, &codigo)) return erro(falha_do_sistema("GetExitCodeProcess"));
  return static_cast<int>(codigo);
}

Resultado<uint32_t> iniciar_solto(const std::vector<std::string>& argv) {
  if (argv.empty()) return erro("nada para executar");
  // Only the standard streams pass; the path is used as given, never searched.
  Alca entrada{herdavel(::GetStdHandle(STD_INPUT_HANDLE), true)};
  Alca saida{herdavel(::GetStdHandle(STD_OUTPUT_HANDLE), false)};
  Alca erros{herdavel(::GetStdHandle(STD_ERROR_HANDLE), false)};
  auto pi = iniciar(argv, false, entrada.h, saida.h, erros.h, CREATE_NEW_PROCESS_GROUP);
  if (!pi) return erro(pi.erro());
  ::CloseHandle(pi->hThread);
  ::CloseHandle(pi->hProcess);
  return static_cast<uint32_t>(pi->dwProcessId);
}

void encerrar_processo(int codigo) {
  // Not fflush(nullptr): a thread blocked reading stdin holds its lock.
  std::fflush(stdout);
  std::fflush(stderr);
  // At once, without running other threads' or DLLs' clean-up.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(codigo));
  std::_Exit(codigo);
}

}  // namespace orvan::plataforma
