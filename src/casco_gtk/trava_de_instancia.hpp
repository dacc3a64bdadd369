#pragma once
// The single-instance guard: an abstract UNIX socket named after the user.
// It needs no session bus, vanishes with the process that holds it, and
// each side checks the other's user with SO_PEERCRED, so another account
// can neither take the name from us nor wake our launcher.
#include <chrono>
#include <string>
#include <variant>

#include "base/resultado.hpp"

namespace orvan::casco_gtk {

// This copy holds the guard; `descritor` listens for later copies.
struct Primaria {
  int descritor = -1;
};
// Another copy of this user holds the guard and has been told.
struct Secundaria {};
using Posse = std::variant<Primaria, Secundaria>;

// "orvan-launcher-<uid>-<digest of the data folder>": one launcher per user
// and data folder (two launchers on one data folder would share its files).
std::string nome_da_trava(const std::string& pasta_de_dados);

// Takes the guard or tells its holder. `tentativas` and `pausa` bound the
// short race where the holder has bound the name but is not listening yet.
// An error (the name taken by another user, socket failure) means: run
// without the guard.
Resultado<Posse> tomar_trava(const std::string& nome, int tentativas = 50,
                             std::chrono::milliseconds pausa = std::chrono::milliseconds(10));

// Accepts one waiting copy on the primary's socket (non-blocking). True when
// a copy of the same user knocked; connections of other users are dropped.
bool aceitar_segunda_copia(int descritor);

}  // namespace orvan::casco_gtk
