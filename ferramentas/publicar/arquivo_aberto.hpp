#pragma once
// An open file closed when it goes out of scope.
#include "plataforma/arquivos.hpp"

namespace orvan::publicar {

class FecharAoSair {
 public:
  explicit FecharAoSair(plataforma::Arquivo arquivo) : arquivo_(arquivo) {}
  ~FecharAoSair() { (void)plataforma::fechar(arquivo_); }
  FecharAoSair(const FecharAoSair&) = delete;
  FecharAoSair& operator=(const FecharAoSair&) = delete;

 private:
  plataforma::Arquivo arquivo_;
};

}  // namespace orvan::publicar
