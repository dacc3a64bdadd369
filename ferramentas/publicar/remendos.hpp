#pragma once
// The publisher's patches: a zstd frame that turns a previous executable into
// the new one, made with the previous file's bytes as the reference.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "plataforma/mapeamento.hpp"

namespace orvan::publicar {

// The frame that a launcher applies to `antigo` to get `novo`; long-distance
// matching over a window that holds both files (up to 2 GiB).
Resultado<std::string> fazer_remendo(std::string_view antigo, std::string_view novo);

struct RemendoFeito {
  std::string sha256;
  uint64_t tamanho = 0;
};

// The same frame, byte for byte, made from two mapped files and written to
// `saida` as it comes: neither file is copied into memory, and the pages
// already passed are handed back to the system as it goes. Stops, answering
// nullopt, once the frame reaches `teto` bytes.
Resultado<std::optional<RemendoFeito>> fazer_remendo_em_arquivo(plataforma::Mapeamento& antigo,
                                                                plataforma::Mapeamento& novo,
                                                                const std::filesystem::path& saida, uint64_t teto);

// Where the patch step gets its files and puts its patches.
struct FontesDoRemendo {
  // A live executable under exe/ by its digest, as a local file checked
  // against it; nullopt when missing or not matching.
  std::function<std::optional<std::filesystem::path>(const std::string& sha256)> exe_vivo;
  // The size of a live file under exe/ (an earlier patch) by its digest;
  // nullopt when missing or not recorded with that digest.
  std::function<std::optional<uint64_t>(const std::string& sha256)> tamanho_vivo;
  // A new executable of this publication by its digest.
  std::function<std::optional<std::filesystem::path>(const std::string& sha256)> exe_novo;
  // A scratch folder where patches are made before they are placed.
  std::filesystem::path trabalho;
  // Places the patch file `arquivo` as exe/<sha256>; false when it could not.
  std::function<bool(const std::string& sha256, const std::filesystem::path& arquivo, uint64_t tamanho)> colocar;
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
