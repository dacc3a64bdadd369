/*
 * Decides whether a line from the page may be logged and builds its text. Under one mutex, aceitar
 * refills the bucket by elapsed time, spends one token per accepted line and counts refusals; that
 * count is what mensagem_da_tela takes as descartadas.
 */
#include "registro/limitador_da_tela.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "plataforma/relogio.hpp"

namespace orvan {

std::optional<uint32_t> LimitadorDaTela::aceitar(plataforma::Instante agora) {
  std::lock_guard t(trava_);
  if (anterior_) {
    const double passados = std::chrono::duration<double>(agora - *anterior_).count();
    // A clock that steps back adds nothing. Three seconds after reaching zero there is 0.5 of a
    // token: the line is refused, but the fraction is kept.
    fichas_ = std::min(10.0, fichas_ + std::max(0.0, passados) / 6.0);
  }
  anterior_ = agora;
  if (fichas_ < 1.0) {
    if (recusadas_ < std::numeric_limits<uint32_t>::max()) ++recusadas_;
    return std::nullopt;
  }
  fichas_ -= 1.0;
  return std::exchange(recusadas_, 0);
}

std::string mensagem_da_tela(std::string_view texto, uint32_t descartadas) {
  // Cut after 500 Unicode scalar values: count lead bytes, not continuations.
  size_t caracteres = 0, fim = 0;
  for (; fim < texto.size(); ++fim) {
    if ((static_cast<unsigned char>(texto[fim]) & 0xC0) != 0x80) {
      if (caracteres == 500) break;
      ++caracteres;
    }
  }
  std::string_view cortado = texto.substr(0, fim);
  if (descartadas == 0) return "[tela] " + std::string(cortado);
  return "[tela] (" + std::to_string(descartadas) + " linhas da tela descartadas antes desta) " + std::string(cortado);
}

}  // namespace orvan
