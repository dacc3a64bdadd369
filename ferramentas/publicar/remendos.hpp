#pragma once
// The publisher's patches: a zstd frame that turns a previous executable into
// the new one, made with the previous file's bytes as the reference.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::publicar {

// The frame that a launcher applies to `antigo` to get `novo`; long-distance
// matching over a window that holds both files (up to 2 GiB).
Resultado<std::string> fazer_remendo(std::string_view antigo, std::string_view novo);

// Where the patch step gets its bytes and puts its patches.
struct FontesDoRemendo {
  // A live file under exe/ by its digest (an executable or an earlier patch),
  // checked against it; nullopt when missing or not matching.
  std::function<std::optional<std::string>(const std::string& sha256)> ler_vivo;
  // A new executable of this publication by its digest.
  std::function<std::optional<std::string>(const std::string& sha256)> ler_novo;
  // Places a patch as exe/<sha256>; false when it could not.
  std::function<bool(const std::string& sha256, const std::string& bytes)> colocar;
  std::function<void(const std::string&)> aviso;  // lines for the operator
};

// The "remendos" array of a new publication whose new executables are
// `novos` (the game's, then the launcher's when published). From the live
// manifest `anterior` (empty: a first publication) it patches its game to the
// new game and its launcher to the new launcher, and keeps its listed patches
// that still lead to a new executable. A patch is placed as exe/<its sha256>
// and listed only when smaller than the file it makes; a previous file that is
// missing or does not match its digest only costs its patch.
nlohmann::ordered_json remendos_da_publicacao(const std::optional<std::string>& anterior,
                                              const std::vector<std::string>& novos, const FontesDoRemendo& fontes);

}  // namespace orvan::publicar
