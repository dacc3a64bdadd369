#pragma once
// Points the process log at a fresh temporary folder for one test and reads
// its lines back (without the time stamp and process prefix). A capture made
// inside another gives the log back to the outer one when it ends.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apoio/pasta_temporaria.hpp"

namespace orvan::teste {

class RegistroCapturado {
 public:
  RegistroCapturado();
  ~RegistroCapturado();
  RegistroCapturado(const RegistroCapturado&) = delete;
  RegistroCapturado& operator=(const RegistroCapturado&) = delete;

  const std::filesystem::path& pasta() const { return pasta_.caminho(); }
  // The messages written so far, in order.
  std::vector<std::string> linhas() const;
  // The whole file as written, prefixes included.
  std::string bruto() const;
  bool tem(std::string_view linha) const;
  size_t quantas_com(std::string_view trecho) const;

 private:
  PastaTemporaria pasta_;
  std::optional<std::filesystem::path> anterior_;  // restored at the end (nested captures)
};

}  // namespace orvan::teste
