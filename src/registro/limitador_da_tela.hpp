#pragma once
// The bucket that bounds how many page lines reach the log: bursts of ten,
// then one line per six seconds.
#include <cstdint>
#include <mutex>
#include <optional>

#include "plataforma/relogio.hpp"

namespace orvan {

class LimitadorDaTela {
 public:
  // Answers the count of lines refused since the last accepted one when this
  // line may be written, or nothing when it is refused.
  std::optional<uint32_t> aceitar(plataforma::Instante agora);

 private:
  std::mutex trava_;
  double fichas_ = 10.0;
  std::optional<plataforma::Instante> anterior_;
  uint32_t recusadas_ = 0;
};

// "[tela] ..." with the text cut to its first 500 characters.
std::string mensagem_da_tela(std::string_view texto, uint32_t descartadas);

}  // namespace orvan
