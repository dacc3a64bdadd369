#pragma once
// The S3-compatible test server (servidor_s3/servidor.js over the s3rver npm
// package) as a child process on 127.0.0.1, with bucket "orvan" in a folder
// of the test's, and the requests it answered, in order.
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apoio/processo_filho.hpp"

namespace orvan::teste {

inline constexpr const char* kBucket = "orvan";
inline constexpr const char* kChaveDoServidor = "S3RVER";  // s3rver's own account

class ServidorS3 {
 public:
  // `porta` 0: any free one. `cortar_parte` > 0: connections of part uploads
  // numbered from it on are dropped. `relogio_adiantado_min`: the server's
  // clock that many minutes ahead, refusing requests signed more than 15
  // minutes away from it.
  ServidorS3(std::filesystem::path dados, int porta = 0, int cortar_parte = 0, int relogio_adiantado_min = 0);
  int porta() const { return porta_; }
  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(porta_); }
  // Every request since the start, in the order it arrived ("cortado": dropped).
  std::vector<nlohmann::json> pedidos() const;

 private:
  std::filesystem::path registro_;
  std::unique_ptr<ProcessoFilho> processo_;
  int porta_ = 0;
};

}  // namespace orvan::teste
