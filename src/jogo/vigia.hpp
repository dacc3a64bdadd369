#pragma once
// The watch over a started game: waits for its end on a thread of its own,
// clears the game-open flag, logs an exit code worth noting and tells the
// page with "jogo-fechou".
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/resultado.hpp"
#include "plataforma/programa_aberto.hpp"

namespace orvan::jogo {

// Sends a named event to every window; an error when a page did not get it.
using Emissor = std::function<Feito<>(const std::string& evento, const Json& carga)>;
// Runs `corpo` on a new thread that nobody joins; an error when the thread
// could not be created.
using IniciarFio = std::function<Feito<>(std::function<void()> corpo)>;

Feito<> fio_solto(std::function<void()> corpo);

// {"codigo": n} or {"codigo": null}.
Json carga_do_fim(std::optional<int32_t> codigo);

// Takes the started game and returns at once. If no thread can be started,
// the game runs on unwatched: the flag is cleared and the page told, with
// `codigo` null, at once.
void vigiar(plataforma::ProgramaIniciado programa, Emissor emitir, std::atomic<bool>& aberto,
            const IniciarFio& iniciar_fio = fio_solto);

}  // namespace orvan::jogo
