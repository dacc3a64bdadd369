#pragma once
// The portal's game ticket and the rule it must meet to fit the game's
// login field.
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/leitura_de_registros.hpp"

namespace orvan::jogo {

// Reply of POST /api/auth/game-ticket.
struct RespostaBilhete {
  std::string ticket;
  uint32_t expiresInSeconds = 0;  // only for the log line
};

void declarar_membros(leitura::Membros& m, RespostaBilhete& r);

// 1 to 64 bytes, each A-Z, a-z, 0-9, '-' or '_'.
inline constexpr size_t kMaiorBilhete = 64;
bool bilhete_cabe(std::string_view bilhete);

}  // namespace orvan::jogo
