#pragma once
// The core's state for one process, and the points where the areas hook in.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "nucleo/casco.hpp"
#include "nucleo/comandos.hpp"
#include "nucleo/definicoes.hpp"
#include "nucleo/execucao.hpp"

namespace orvan {

struct Nucleo {
  Definicoes definicoes;
  // The launcher's own folder (the game executable lives beside it) and file;
  // absent when the system could not give them. Never a guess: a stand-in
  // folder would have the game downloaded into it.
  std::optional<std::filesystem::path> pasta_do_launcher;
  std::optional<std::filesystem::path> exe_do_launcher;
  // How long start-up waits for a previous launcher named by --depois-de.
  std::chrono::milliseconds espera_do_anterior{10000};

  Execucao execucao;
  TabelaDeComandos comandos;

  // Work the areas hand to start-up, run in the order given: right before the
  // shell is built, and from the shell's setup hook (windows created hidden,
  // after the log folder check).
  std::vector<std::function<void()>> antes_do_casco;
  std::vector<std::function<void(Casco&)>> ao_preparar;
};

}  // namespace orvan
