#pragma once
// Loopback TCP sockets: a listener on 127.0.0.1 only and the connections it
// accepts. Every descriptor is closed by its owner's destructor.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan::plataforma {

// An accepted connection.
class Conexao {
 public:
  Conexao(Conexao&& outra) noexcept;
  Conexao& operator=(Conexao&& outra) noexcept;
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;
  ~Conexao();

  // Blocking mode with a time limit on each receive.
  Feito<> bloqueante_com_limite(std::chrono::milliseconds limite_de_leitura);
  // Up to `tamanho` bytes; 0 when the peer closed. A time-out is an error.
  Resultado<size_t> receber(char* destino, size_t tamanho);
  Feito<> enviar_tudo(std::string_view dados);

 private:
  friend class OuvinteLocal;
  explicit Conexao(intptr_t soquete) : soquete_(soquete) {}
  intptr_t soquete_ = -1;
};

class OuvinteLocal {
 public:
  OuvinteLocal(OuvinteLocal&& outro) noexcept;
  OuvinteLocal& operator=(OuvinteLocal&& outro) noexcept;
  OuvinteLocal(const OuvinteLocal&) = delete;
  OuvinteLocal& operator=(const OuvinteLocal&) = delete;
  ~OuvinteLocal();

  // Listens on 127.0.0.1 at `porta` (0: the system picks a free one).
  static Resultado<OuvinteLocal> abrir(uint16_t porta = 0);

  // The port the system gave.
  Resultado<uint16_t> porta() const;
  Feito<> nao_bloqueante();
  // A waiting connection, nothing when none waits (non-blocking mode), or the error.
  Resultado<std::optional<Conexao>> aceitar();

 private:
  explicit OuvinteLocal(intptr_t soquete) : soquete_(soquete) {}
  intptr_t soquete_ = -1;
};

}  // namespace orvan::plataforma
