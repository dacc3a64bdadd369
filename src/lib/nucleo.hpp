#pragma once
// The core's managed state and the hook points that the areas fill in.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "lib/comandos.hpp"
#include "lib/definicoes.hpp"
#include "lib/execucao.hpp"
#include "splash/abertura.hpp"

namespace orvan {

struct Nucleo {
  Definicoes definicoes;
  // The launcher's own folder (the game executable lives beside it) and file.
  std::filesystem::path pasta_do_launcher;
  std::filesystem::path exe_do_launcher;
  // Splash timings; tests shorten them.
  std::chrono::milliseconds teto_do_splash{8000};
  std::chrono::milliseconds splash_minimo{1000};
  // How long start-up waits for a previous launcher named by --depois-de.
  std::chrono::milliseconds espera_do_anterior{10000};

  Execucao execucao;
  TabelaDeComandos comandos;
  std::unique_ptr<splash::Abertura> abertura;  // created by run, just before the shell

  // Setup-hook work started by the areas, in this order, after the log folder check.
  std::function<void(Casco&)> iniciar_teto_do_splash;
  std::function<void()> limpar_sobra_da_configuracao;
};

// The executable's core: its compiled build settings, its own file and folder
// (the game lives beside it). Never freed: detached threads use it until the
// process ends.
Nucleo* criar_nucleo_do_processo();

// Registers every command that exists so far.
void registrar_comandos(Nucleo& nucleo);

}  // namespace orvan
