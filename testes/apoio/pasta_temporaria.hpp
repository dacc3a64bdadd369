#pragma once
// A fresh folder under the system's temporary folder, removed at the end.
#include <filesystem>
#include <string>

namespace orvan::teste {

class PastaTemporaria {
 public:
  PastaTemporaria();
  ~PastaTemporaria();
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }
  std::filesystem::path operator/(const std::string& nome) const { return caminho_ / nome; }

 private:
  std::filesystem::path caminho_;
};

std::string ler_arquivo(const std::filesystem::path& caminho);
void gravar_arquivo(const std::filesystem::path& caminho, const std::string& conteudo);

}  // namespace orvan::teste
