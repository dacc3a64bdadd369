#pragma once
// The launcher's own process and the processes it starts or watches.
// Every program started here gets this process's environment without the
// launcher's own variables (plataforma/ambiente.hpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::plataforma {

namespace fs = std::filesystem;

// The program's arguments after its name, in UTF-8 (Windows gives main them
// in the ANSI code page; they are read again from the UTF-16 command line).
std::vector<std::string> argumentos_do_programa(int argc, char** argv);

// The running executable's full path.
Resultado<fs::path> executavel_atual();
uint32_t id_do_processo();  // safe in a signal handler

// Starts `argv` (no shell) and waits for it; answers its exit code.
Resultado<int> executar_e_esperar(const std::vector<std::string>& argv);

// Waits up to `limite` for process `pid` to end. Answers true when it ended,
// false on time-out or failure to wait; absent when the process cannot be
// opened (already gone, or not ours to see). Where the system gives no handle
// to wait on (Linux without pidfd_open: an older kernel, a sandbox's filter)
// it looks at the process every kIntervaloDaEspera, sleeping with `pausar`
// (std::this_thread::sleep_for when empty).
using Pausa = std::function<void(std::chrono::milliseconds)>;
inline constexpr std::chrono::milliseconds kIntervaloDaEspera{50};
std::optional<bool> esperar_processo(uint32_t pid, std::chrono::milliseconds limite, const Pausa& pausar = {});

// Whether a process whose executable name equals `nome` (ASCII case ignored) runs.
Resultado<bool> processo_rodando(std::string_view nome);

// Starts `argv` (no shell) in a session of its own, without waiting for it
// or keeping anything of it; it keeps the standard streams. Answers its pid.
Resultado<uint32_t> iniciar_solto(const std::vector<std::string>& argv);

// Flushes the standard streams and ends the process at once with `codigo`.
[[noreturn]] void encerrar_processo(int codigo);

}  // namespace orvan::plataforma
