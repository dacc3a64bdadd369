#pragma once
// Values fixed when the launcher is built.
#include <string>

namespace orvan {

inline constexpr const char* kNomeDoProduto = "Play Orvan Online";
inline constexpr const char* kVersao = "1.0.0";
inline constexpr const char* kIdentificador = "com.orvan.launcher";
inline constexpr const char* kAgenteDoUsuario = "PlayOrvanOnline/1.0.0";

// Build settings (CMake cache variables of the same names).
struct Definicoes {
  std::string portal;         // ORVAN_PORTAL: the portal origin
  std::string atualizacao;    // ORVAN_UPDATE: the update folder's base address
  std::string chave_publica;  // ORVAN_CHAVE_PUBLICA: Ed25519 key, 64 hex characters
  std::string google;         // ORVAN_GOOGLE: Google's sign-in host
  bool sem_troca = true;      // ORVAN_SEM_TROCA: never replace executables
};

// Compiled into each executable from its own build settings.
Definicoes definicoes_compiladas();

}  // namespace orvan
