#include "ganchos_do_jogo.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace orvan::teste {

GanchosDeTeste tirar_ganchos_do_jogo(std::vector<std::string>& argumentos) {
  GanchosDeTeste g;
  std::vector<std::string> resto;
  for (size_t i = 0; i < argumentos.size(); ++i) {
    if (argumentos[i] == "--antes-de-abrir-renomear" && i + 2 < argumentos.size()) {
      g.antes_de_abrir = [de = argumentos[i + 1], para = argumentos[i + 2]] {
        // Replaces as the update does (MoveFileExW on Windows, which std::rename is not).
        std::error_code ec;
        std::filesystem::rename(de, para, ec);
        if (ec) std::fprintf(stderr, "--antes-de-abrir-renomear: %s\n", ec.message().c_str());
      };
      i += 2;
    } else if (argumentos[i] == "--antes-do-bilhete-esperar" && i + 1 < argumentos.size()) {
      g.antes_do_bilhete = [arquivo = argumentos[i + 1]] {
        // Said first, so that a test knows the core holds the executable
        // now, before it looks.
        std::fprintf(stderr, "--antes-do-bilhete-esperar: esperando %s\n", arquivo.c_str());
        // The game writes this file after it has closed its input; there is
        // nothing to block on from here, so look every 10 ms.
        for (int i = 0; i < 1000 && !std::filesystem::exists(arquivo); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      };
      i += 1;
    } else {
      resto.push_back(argumentos[i]);
    }
  }
  argumentos = std::move(resto);
  return g;
}

}  // namespace orvan::teste
