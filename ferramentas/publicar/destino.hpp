#pragma once
// Where a publication goes: a local folder or a bucket. The tool reads the
// live state from it first, then places the executables, then the three small
// files in the order readers rely on; each step is confirmed before the next.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/resultado.hpp"

namespace orvan::publicar {

namespace fs = std::filesystem;

inline constexpr const char* kManifesto = "manifest.json";
inline constexpr const char* kAssinatura = "manifest.sig";
inline constexpr const char* kDica = "versao.json";

class Destino {
 public:
  virtual ~Destino() = default;
  virtual std::string descricao() const = 0;

  // A live small file (kManifesto, kAssinatura); nullopt when there is none.
  virtual Resultado<std::optional<std::string>> ler_vivo(const std::string& nome) = 0;

  // Places `origem` as exe/<sha256> unless an equal object is there; true
  // when it was sent.
  virtual Resultado<bool> colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t tamanho) = 0;

  // Writes one of the three small files, whole or not at all.
  virtual Feito<> gravar(const std::string& nome, const std::string& bytes) = 0;

  // A live executable, checked against its digest, as a local file (fetched
  // into `trabalho` when the destination is remote): what a patch is made from.
  virtual Resultado<fs::path> exe_vivo(const std::string& sha256, const fs::path& trabalho) = 0;

  // The size of the live exe/<sha256> (an earlier patch carried into a new
  // manifest), without fetching it; nullopt when it is missing or recorded
  // with another digest.
  virtual Resultado<std::optional<uint64_t>> tamanho_vivo(const std::string& sha256) = 0;
};

}  // namespace orvan::publicar
