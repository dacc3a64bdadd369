#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/construtor_de_casco.hpp"
#include "nucleo/nucleo.hpp"

namespace orvan {

// The --depois-de option: absent, present but invalid, or a process id.
struct DepoisDe {
  enum class Tipo { Ausente, Invalido, Valido };
  Tipo tipo = Tipo::Ausente;
  uint32_t pid = 0;
};
DepoisDe ler_depois_de(const std::vector<std::string>& argumentos);

// Debug form of an optional path: None, or Some("C:\\x").
std::string forma_de_depuracao(const std::optional<std::filesystem::path>& pasta);

// Start-up: arguments exclude the program's own path. Answers the exit code.
int run(const std::vector<std::string>& argumentos, Nucleo& nucleo, ConstrutorDeCasco& construtor);

}  // namespace orvan
