#pragma once
// Points the process log at a fresh temporary folder for one test and reads
// its lines back (without the time stamp and process prefix).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::teste {

class RegistroCapturado {
 public:
  RegistroCapturado();
  ~RegistroCapturado();
  RegistroCapturado(const RegistroCapturado&) = delete;
  RegistroCapturado& operator=(const RegistroCapturado&) = delete;

  const std::filesystem::path& pasta() const { return pasta_; }
  // The messages written so far, in order.
  std::vector<std::string> linhas() const;
  // The whole file as written, prefixes included.
  std::string bruto() const;
  bool tem(std::string_view linha) const;
  size_t quantas_com(std::string_view trecho) const;

 private:
  std::filesystem::path pasta_;
};

// A fresh folder under the system temporary folder.
std::filesystem::path pasta_temporaria_nova(std::string_view prefixo);

}  // namespace orvan::teste
