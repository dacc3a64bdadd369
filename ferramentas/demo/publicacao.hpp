#pragma once
// Fills the demo's update folder with orvan-publicar, as an operator would.
#include <filesystem>
#include <optional>
#include <string>

#include "base/resultado.hpp"

namespace orvan::demo {

namespace fs = std::filesystem;

struct Publicacao {
  fs::path publicar;  // the orvan-publicar program
  fs::path chave;     // the demo's secret key
  fs::path dados;     // the demo's working folder; the update folder is dados/update
};

// Publishes `versao` of the game (and the launcher, when given). Versions
// after the first carry a copy of each file with a marker appended, so their
// digests differ and the launcher sees real new executables. Answers the
// game's file as published.
Resultado<fs::path> publicar_versao(const Publicacao& p, const std::string& versao, const fs::path& jogo,
                                    const std::optional<fs::path>& launcher, bool marcar);

}  // namespace orvan::demo
