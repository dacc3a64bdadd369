#pragma once
// The composition root: which commands and hooks exist in a launcher
// executable. Compiled into each executable with its build settings.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "nucleo/nucleo.hpp"

namespace orvan {

// What a test build of an executable may change; the launcher changes nothing.
struct AjustesDoProcesso {
  std::optional<std::filesystem::path> pasta_do_launcher;
  std::optional<std::chrono::milliseconds> teto_do_splash;
  std::optional<std::chrono::milliseconds> splash_minimo;
  std::optional<std::chrono::milliseconds> espera_do_anterior;
  // Where the running executable's path comes from; the system when empty.
  std::function<Resultado<std::filesystem::path>()> executavel;
  // Test builds only: run between the game's check and its start, and
  // between its start and the ticket.
  std::function<void()> antes_de_abrir_o_jogo;
  std::function<void()> antes_do_bilhete;
};

// The executable's core: its compiled build settings, its own file and folder
// (the game lives beside it), every area's commands and start-up hooks. Never
// freed: detached threads use it until the process ends.
Nucleo* compor_o_processo(const AjustesDoProcesso& ajustes = {});

}  // namespace orvan
