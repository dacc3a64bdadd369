#pragma once
// A local folder as the destination, each file written through a temporary
// name and a rename.
#include "destino.hpp"

namespace orvan::publicar {

class DestinoPasta : public Destino {
 public:
  DestinoPasta(fs::path pasta, bool simular) : pasta_(std::move(pasta)), simular_(simular) {}
  std::string descricao() const override { return pasta_.string(); }
  Resultado<std::optional<std::string>> ler_vivo(const std::string& nome) override;
  Resultado<bool> colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t tamanho) override;
  Feito<> gravar(const std::string& nome, const std::string& bytes) override;
  Resultado<fs::path> exe_vivo(const std::string& sha256, const fs::path& trabalho) override;
  Resultado<std::optional<uint64_t>> tamanho_vivo(const std::string& sha256) override;

 private:
  fs::path pasta_;
  bool simular_;
};

}  // namespace orvan::publicar
