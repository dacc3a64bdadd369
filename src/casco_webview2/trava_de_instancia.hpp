#pragma once
// The single-instance guard: a named mutex in the session's namespace says
// who is first; a message-only window of the first copy, found by its class
// name, receives the later copies' knock and brings the launcher forward.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/resultado.hpp"

namespace orvan::casco_webview2 {

// "orvan-launcher-<digest of the data folder>": one launcher per data folder
// (two launchers on one folder would share its files). Case does not make
// two Windows paths differ, so the digest is of the lower-cased path.
std::wstring nome_da_trava(const std::filesystem::path& pasta_de_dados);

class Primaria;

// Another copy holds the guard. `avisada`: its window was found and told.
struct Secundaria {
  bool avisada = false;
};

using Posse = std::variant<std::unique_ptr<Primaria>, Secundaria>;

// Takes the guard or knocks on its holder. `tentativas` and `pausa` bound the
// short race where the holder owns the mutex but has no window yet. An error
// (the mutex or the window could not be made) means: run without the guard.
Resultado<Posse> tomar_trava(const std::wstring& nome, std::function<void()> ao_bater, int tentativas = 50,
                             std::chrono::milliseconds pausa = std::chrono::milliseconds(10));

// This copy holds the guard. `ao_bater` runs on the thread that took it, from
// its message loop, once per later copy. Released when destroyed.
class Primaria {
 public:
  ~Primaria();
  Primaria(const Primaria&) = delete;
  Primaria& operator=(const Primaria&) = delete;

 private:
  friend Resultado<Posse> tomar_trava(const std::wstring&, std::function<void()>, int, std::chrono::milliseconds);
  static LRESULT CALLBACK procedimento(HWND, UINT, WPARAM, LPARAM);
  Primaria() = default;
  HANDLE mutex_ = nullptr;
  HWND janela_ = nullptr;
  std::function<void()> ao_bater_;
};

}  // namespace orvan::casco_webview2
