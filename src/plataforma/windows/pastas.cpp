/*
 * Finds the user's application data folders from environment variables, with the shell's known
 * folder as a fallback for the local one.
 */
#include "plataforma/pastas.hpp"

#include <windows.h>
// windows.h first
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace orvan::plataforma {

std::optional<fs::path> pasta_da_variavel(const wchar_t* nome) {
  std::wstring valor(MAX_PATH, L'\0');
  for (;;) {
    // On success n leaves out the terminator, so it is below the buffer size. A 300-character
    // value first returns 301, the buffer grows to that, and the second call returns 300.
    const DWORD n = ::GetEnvironmentVariableW(nome, valor.data(), static_cast<DWORD>(valor.size()));
    if (n == 0) return std::nullopt;  // unset or empty
    if (n < valor.size()) {
      valor.resize(n);
      return fs::path(valor);
    }
    valor.resize(n);  // n counts the terminator when the buffer was short
  }
}

std::optional<fs::path> pasta_local() { return pasta_da_variavel(L"LOCALAPPDATA"); }
std::optional<fs::path> pasta_roaming() { return pasta_da_variavel(L"APPDATA"); }

std::optional<fs::path> pasta_local_conhecida() {
  if (auto p = pasta_local()) return p;
  // Stays null if the call fails, and CoTaskMemFree accepts null.
  PWSTR caminho = nullptr;
  std::optional<fs::path> saida;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &caminho)) && caminho &&
      *caminho)
    saida = fs::path(caminho);
  ::CoTaskMemFree(caminho);
  return saida;
}

}  // namespace orvan::plataforma
