#include <windows.h>
// windows.h first
#include <winternl.h>

#include <cstdlib>
#include <vector>

#include "sistema.hpp"

namespace fs = std::filesystem;

namespace orvan::jogo_demo {

fs::path caminho_proprio() {
  std::wstring caminho(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
  if (n == 0 || n >= caminho.size()) return {};
  caminho.resize(n);
  return fs::path(caminho);
}

fs::path bytes_proprios() { return caminho_proprio(); }

unsigned long id_proprio() { return ::GetCurrentProcessId(); }

// Windows has no list of inherited handles to read.
std::string descritores_abertos() { return ""; }

namespace {
std::wstring nome_do_objeto(HANDLE h) {
  std::vector<unsigned char> memoria(4096);
  ULONG tamanho = 0;
  if (!NT_SUCCESS(::NtQueryObject(h, static_cast<OBJECT_INFORMATION_CLASS>(1) /* ObjectNameInformation */,
                                  memoria.data(), static_cast<ULONG>(memoria.size()), &tamanho)))
    return L"";
  const auto* nome = reinterpret_cast<const UNICODE_STRING*>(memoria.data());
  return std::wstring(nome->Buffer, nome->Length / sizeof(wchar_t));
}
}  // namespace

// "nulo" for the null device (named \Device\Null on Windows, a path under
// Wine), else the object's name, else the handle's kind.
std::string destino(int fluxo) {
  const HANDLE h = ::GetStdHandle(fluxo == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return "fechado";
  const std::wstring nome = nome_do_objeto(h);
  const HANDLE nulo =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (nulo != INVALID_HANDLE_VALUE) {
    const bool e_nulo = !nome.empty() && nome == nome_do_objeto(nulo);
    ::CloseHandle(nulo);
    if (e_nulo) return "nulo";
  }
  if (!nome.empty()) return fs::path(nome).string();
  switch (::GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return "caractere";
    case FILE_TYPE_PIPE:
      return "cano";
    case FILE_TYPE_DISK:
      return "disco";
    default:
      return "desconhecido";
  }
}

std::string ler_entrada_toda() {
  const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  std::string entrada;
  char buf[4096];
  DWORD n = 0;
  // The writer's close ends a pipe read with ERROR_BROKEN_PIPE.
  while (h && h != INVALID_HANDLE_VALUE && ::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) entrada.append(buf, n);
  return entrada;
}

void fechar_entrada() {
  const HANDLE h = ::GetStdHandle(STD_INPUT_HANDLE);
  if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  ::SetStdHandle(STD_INPUT_HANDLE, nullptr);
}

namespace {
// Ends the process with the exception's code at once, as a crash does
// without a debugger or a report dialog.
LONG WINAPI terminar(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }
}  // namespace

void cair(const std::string& tipo, const std::string& valor) {
  if (tipo != "excecao") return;
  const DWORD codigo = static_cast<DWORD>(std::strtoul(valor.c_str(), nullptr, 16));
  ::SetUnhandledExceptionFilter(terminar);
  ::RaiseException(codigo, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}  // namespace orvan::jogo_demo
