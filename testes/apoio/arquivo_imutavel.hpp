#pragma once
// Makes a file refuse to be replaced, renamed or deleted (the attribute
// `chattr +i` sets) until the object ends; its folder still takes new files.
// Only root can set the attribute.
#include <filesystem>
#include <string>

namespace orvan::teste {

// Sets or clears the attribute on a file or a folder; empty on success, else why not.
std::string marcar_imutavel(const std::filesystem::path& arquivo, bool imutavel);

class ArquivoImutavel {
 public:
  explicit ArquivoImutavel(std::filesystem::path arquivo);
  ~ArquivoImutavel();
  ArquivoImutavel(const ArquivoImutavel&) = delete;
  ArquivoImutavel& operator=(const ArquivoImutavel&) = delete;

  // Empty when the file was made immutable; otherwise why not, for a test to skip with.
  const std::string& por_que_nao() const { return por_que_nao_; }

 private:
  std::filesystem::path arquivo_;
  std::string por_que_nao_;
};

}  // namespace orvan::teste
