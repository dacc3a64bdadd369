#pragma once
// Small fixtures of the download and swap tests: the names in a folder and
// the log lines of a test.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "registro/registro.hpp"

namespace orvan::teste {

namespace fs = std::filesystem;

inline std::vector<std::string> nomes_na_pasta(const fs::path& pasta) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta)) nomes.push_back(e.path().filename().string());
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Sends the process log to a folder of this test; linhas() answers the
// messages (without time stamp and pid) that carry `etiqueta`.
class RegistroDoTeste {
 public:
  RegistroDoTeste() { registro_do_processo().definir_pasta(pasta_.caminho()); }
  std::vector<std::string> linhas(const std::string& etiqueta = "[atualizacao] ") const {
    std::vector<std::string> saida;
    std::ifstream in(pasta_.caminho() / "launcher.log");
    for (std::string l; std::getline(in, l);) {
      auto p = l.find("] ");
      if (p == std::string::npos) continue;
      std::string msg = l.substr(p + 2);
      if (msg.rfind(etiqueta, 0) == 0) saida.push_back(msg);
    }
    return saida;
  }

 private:
  PastaTemporaria pasta_;
};

}  // namespace orvan::teste
