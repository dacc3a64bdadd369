#pragma once
// A fresh folder under the system's temporary folder, removed at the end.
#include <cstddef>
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
// `n` bytes that look random, the same for the same `semente`.
std::string bytes_de_teste(size_t n, unsigned semente);

}  // namespace orvan::teste
