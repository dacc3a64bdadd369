#pragma once
// What the settings dialog shows: monitors, option lists, the current values
// from the game's settings file brought into range, and the defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "configuracao/arquivo_de_configuracao.hpp"
#include "configuracao/monitores.hpp"

namespace orvan::configuracao {

struct ValoresDaConfiguracao {
  std::string monitor;
  int32_t displaymode = 2;
  bool nativa = true;
  std::string resolucao;
  int32_t fpslimit = 240;
  bool vsync = false;
  int32_t preset = 1;
  int32_t master = 30;
  int32_t sfx = 100;
  int32_t musicvol = 50;
  bool sound = true;
  bool music = true;
  std::string lang = "Por";
  bool operator==(const ValoresDaConfiguracao&) const = default;
};

Json para_json(const ValoresDaConfiguracao& valores);

// The defaults, taken from the first monitor of the list.
ValoresDaConfiguracao padroes_para(const std::vector<MonitorDaTela>& monitores);

// The current values: whatever the file holds, in range or replaced.
ValoresDaConfiguracao valores_do_mapa(const MapaDeConfiguracao& mapa, const std::vector<MonitorDaTela>& monitores);

// The whole view for the dialog, the file read afresh; never fails (a refusal
// to edit travels inside it as "impedimento").
Json ler_configuracao(const std::vector<MonitorConectado>& conectados);

}  // namespace orvan::configuracao
