/*
 * The constructor makes a uniquely named folder, the destructor deletes it with its contents, and
 * escrever puts files in it, creating parent folders first.
 */
#pragma once
// A temporary folder removed at the end of the test, and small file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvan::teste {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    // A writable string, since mkdtemp replaces the six X's in place.
    std::string modelo = (std::filesystem::temp_directory_path() / "orvan-cfg-XXXXXX").string();
    caminho_ = ::mkdtemp(modelo.data());
  }
  ~PastaTemporaria() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  // Two owners would delete the same folder.
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

inline void escrever(const std::filesystem::path& arquivo, const std::string& texto) {
  std::filesystem::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << texto;
}

}  // namespace orvan::teste
