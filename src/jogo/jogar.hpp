#pragma once
// jogar: from the play button to a running game that holds its ticket.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "atualizacao/exe_medido.hpp"
#include "base/json.hpp"
#include "base/resultado.hpp"
#include "jogo/vigia.hpp"
#include "portal/cofre.hpp"
#include "portal/contrato.hpp"

namespace orvan::jogo {

inline constexpr const char* kNomeDoJogo = "ORVAN.exe";

// The process-wide game-open flag: set while a game started by this launcher
// lives, or while a jogar is starting one.
std::atomic<bool>& jogo_aberto_do_processo();

struct AmbienteDoJogo {
  std::string origem;  // the build setting ORVAN_PORTAL
  std::shared_ptr<Cofre> cofre;
  std::optional<std::filesystem::path> pasta_do_launcher;
  const atualizacao::ExeMedido* medido = nullptr;
  std::atomic<bool>* aberto = nullptr;
  std::chrono::milliseconds limite = kLimiteDoPortal;
  IniciarFio iniciar_fio = fio_solto;
  // Set only by test builds: right before the start, and between the start
  // and the ticket.
  std::function<void()> antes_de_abrir;
  std::function<void()> antes_do_bilhete;
};

// "com_bilhete" or "sem_bilhete"; the error is the page's JSON value: a
// refusal {"jogo": ...} or the portal error object.
Resultado<std::string, Json> jogar(const AmbienteDoJogo& a, const Emissor& emitir);

}  // namespace orvan::jogo
