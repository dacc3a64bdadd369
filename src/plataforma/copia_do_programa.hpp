#pragma once
// A program's own copy in a folder its user can write, for a program
// installed where its user cannot (a distribution package in /usr/bin) that
// keeps its updates beside itself. Linux only: nothing on Windows uses it.
#include <filesystem>

#include "base/resultado.hpp"

namespace orvan::plataforma {

namespace fs = std::filesystem;

// Whether this process (its effective ids, as the kernel decides, so root in
// a user namespace and read-only mounts count) may create and rename entries
// in `pasta`.
bool pasta_gravavel(const fs::path& pasta);

// The running program's file, to read or compare with: it names the running
// file even when its path has since been replaced or deleted.
fs::path arquivo_do_programa_em_execucao();

// What garantir_copia found at the destination.
enum class Copia {
  existente,  // a regular, non-empty file this process may run: left as it was
  criada,     // nothing there: the copy was made
  refeita     // a regular file that cannot run (empty, or not executable): replaced
};

// Makes sure `destino` is a program this process may run, copying `origem`
// there only when nothing usable is there. An existing usable file is never
// written: it may be newer than `origem`. The copy goes to
// "<destino>.<16 hex>.tmp" (the leftover name an update run cleans up), is
// flushed, made 0755 and renamed into place, so the final name never holds
// half a copy; a copy made meanwhile by another start wins. Missing folders
// are made 0700. Anything else at `destino` (a folder, a symbolic link, a
// device) is an error and stays untouched: it was not made here, and a link
// is never followed out of the folder.
Resultado<Copia> garantir_copia(const fs::path& origem, const fs::path& destino);

// Replaces this process's program with `programa`, with the argument vector
// `argv` (NULL-terminated, as main got it) and the same environment; no
// shell. Returns only on failure.
Feito<> trocar_de_programa(const fs::path& programa, char* const* argv);

}  // namespace orvan::plataforma
