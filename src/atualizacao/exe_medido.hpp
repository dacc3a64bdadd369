#pragma once
// The measured-exe record: the digest of the game executable as this process
// last measured or installed it. The play command accepts nothing else as
// proof that the executable was checked.
#include <mutex>
#include <optional>
#include <string>

namespace orvan::atualizacao {

class ExeMedido {
 public:
  void substituir(std::optional<std::string> digest) {
    std::lock_guard t(trava_);
    digest_ = std::move(digest);
  }
  std::optional<std::string> copiar() const {
    std::lock_guard t(trava_);
    return digest_;
  }

 private:
  mutable std::mutex trava_;
  std::optional<std::string> digest_;
};

// The one record of this process (written by the update run, read by play).
ExeMedido& exe_medido_do_processo();

}  // namespace orvan::atualizacao
