#pragma once
// The monitor list the settings dialog offers, built from what the shell
// reports.
#include <cstdint>
#include <string>
#include <vector>

#include "nucleo/casco.hpp"

namespace orvan::configuracao {

struct MonitorDaTela {
  std::string device;
  uint32_t numero = 0;  // from 1, in list order
  bool principal = false;
  uint32_t largura = 0;
  uint32_t altura = 0;
  std::string nativa;  // the best table entry for largura x altura
};

// The primary monitor is the first one the system marks primary; every
// monitor of the same device name comes first and is marked principal, the
// rest follow in the system's order.
std::vector<MonitorDaTela> lista_de_monitores(const std::vector<MonitorConectado>& conectados);

}  // namespace orvan::configuracao
