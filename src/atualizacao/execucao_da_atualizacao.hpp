#pragma once
// One update run: locate, tidy, verify, self-update, check and replace the
// game executable. Never fails: every path ends in a final state.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "atualizacao/cliente_de_atualizacao.hpp"
#include "atualizacao/exe_medido.hpp"
#include "atualizacao/faixa.hpp"
#include "base/resultado.hpp"

namespace orvan::atualizacao {

inline constexpr const char* kNomeDoJogo = "ORVAN.exe";

// Everything a run takes from outside; tests shorten the pauses.
struct AmbienteDaAtualizacao {
  std::string endereco;                                  // ORVAN_UPDATE
  std::string chave_publica;                             // ORVAN_CHAVE_PUBLICA
  bool sem_troca = true;                                 // ORVAN_SEM_TROCA
  std::filesystem::path pasta_do_launcher;               // empty: unknown
  std::optional<std::filesystem::path> exe_do_launcher;  // the running launcher's file
  std::optional<std::filesystem::path> pasta_dos_dados;  // where verificado.json lives
  Prazos prazos;
  std::vector<std::chrono::milliseconds> pausas_do_download{std::chrono::seconds(2), std::chrono::seconds(4),
                                                            std::chrono::seconds(8)};
  std::chrono::milliseconds pausa_do_par{std::chrono::seconds(10)};
  std::function<void(std::chrono::milliseconds)> esperar;
  // Starts a program detached; answers its pid.
  std::function<Resultado<uint32_t>(const std::vector<std::string>&)> iniciar;
  // Asks the shell to end the application with exit code 0.
  std::function<void()> encerrar;
  uint32_t id_do_processo = 0;
};

// Serialises runs (the update lock) and keeps the measured-exe record.
struct EstadoDaAtualizacao {
  std::mutex trava;
  ExeMedido* exe_medido = nullptr;
  // Called when a run finds the lock held, before it waits (tests observe the wait).
  std::function<void()> ao_esperar_a_vez;
};

using Enviar = std::function<void(const Json&)>;

Faixa atualizar_jogo(const AmbienteDaAtualizacao& ambiente, EstadoDaAtualizacao& estado, const Enviar& enviar);

}  // namespace orvan::atualizacao
