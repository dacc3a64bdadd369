#pragma once
// Environment variables the launcher sets for the libraries it starts with
// (GTK, WebKit and WebKit's own processes) and that the programs it starts
// itself (the game, the player's browser, helpers) must not inherit.
//
// The environment is set here only before the launcher starts a thread (the
// one thread already running then is the memory scavenger that WebKit's
// allocator starts when libwebkit2gtk loads, before main) and is never taken
// out again: glibc's getenv is not safe against a concurrent setenv or
// unsetenv, and every later thread (GLib's, WebKit's, libcurl's proxy
// look-ups) reads it. The starters of this layer give each
// program the environment without those names instead. POSIX only: the
// Windows shell sets no variable of its own.
#include <optional>
#include <string>
#include <vector>

namespace orvan::plataforma {

// Sets `nome` to `valor` unless the user set it (an empty value counts as
// set, unless `trocar_vazia`) and notes that the launcher set it. Answers
// whether it did. Only before the launcher starts a thread.
bool variavel_so_do_launcher(const char* nome, const char* valor, bool trocar_vazia = false);

// A variable the launcher set that still holds its value, and what the
// programs it starts get in its place: nothing, or the user's empty value it
// replaced.
struct VariavelSoDoLauncher {
  std::string nome;
  std::optional<std::string> do_usuario;
};
std::vector<VariavelSoDoLauncher> variaveis_so_do_launcher();

// Forgets what the launcher set, as a new start would (for tests that
// start over in one process; the variables themselves stay).
void esquecer_variaveis_so_do_launcher();

// This process's environment as "NAME=value" entries, with the launcher's
// own variables taken out (or given back the user's value).
std::vector<std::string> ambiente_dos_filhos();

}  // namespace orvan::plataforma
