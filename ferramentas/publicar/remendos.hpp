#pragma once
// The publisher's patches: a zstd frame that turns a previous executable into
// the new one, made with the previous file's bytes as the reference.
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::publicar {

// The frame that a launcher applies to `antigo` to get `novo`; long-distance
// matching over a window that holds both files (up to 2 GiB).
Resultado<std::string> fazer_remendo(std::string_view antigo, std::string_view novo);

// Writes a file of the folder (through a temporary name and a rename).
using Gravar = std::function<void(const std::filesystem::path&, const std::string&)>;

// The "remendos" array of a new publication into `pasta`, whose new
// executables are already under exe/ by their digests (`novos`: the game's,
// then the launcher's when published). From the folder's current manifest it
// patches its game to the new game and its launcher to the new launcher, and
// keeps its listed patches that still lead to a new executable. A patch is
// written as exe/<its sha256> and listed only when smaller than the file it
// makes. Lines for the operator go to `aviso`; a previous file that is missing
// or does not match its digest only costs its patch.
nlohmann::ordered_json remendos_da_publicacao(const std::filesystem::path& pasta, const std::vector<std::string>& novos,
                                              const Gravar& gravar,
                                              const std::function<void(const std::string&)>& aviso);

}  // namespace orvan::publicar
