#pragma once
// Loopback TCP sockets: a listener on 127.0.0.1 only, the connections it
// accepts, and the wait for any of them to have something to read. Every
// descriptor is closed by its owner's destructor.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::plataforma {

class Conexao;
class OuvinteLocal;

// Which sockets have something to read: a connection waiting on the
// listener; bytes, the peer's close or an error on a connection.
struct Prontos {
  bool ouvinte = false;
  std::vector<bool> conexoes;  // in the order given
};
// Waits at most `limite` for the first of them; all false when the time
// passed (or a signal came) first.
Resultado<Prontos> esperar_leitura(const OuvinteLocal& ouvinte, std::span<const Conexao* const> conexoes,
                                   std::chrono::milliseconds limite);

// An accepted connection, in non-blocking mode.
class Conexao {
 public:
  Conexao(Conexao&& outra) noexcept;
  Conexao& operator=(Conexao&& outra) noexcept;
  Conexao(const Conexao&) = delete;
  Conexao& operator=(const Conexao&) = delete;
  ~Conexao();

  // Up to `tamanho` bytes; 0 when the peer closed; nothing when no byte waits.
  Resultado<std::optional<size_t>> receber(char* destino, size_t tamanho);
  // What the system does not take at once (a full send buffer) is an error.
  Feito<> enviar_tudo(std::string_view dados);

 private:
  friend class OuvinteLocal;
  friend Resultado<Prontos> esperar_leitura(const OuvinteLocal&, std::span<const Conexao* const>,
                                            std::chrono::milliseconds);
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
  friend Resultado<Prontos> esperar_leitura(const OuvinteLocal&, std::span<const Conexao* const>,
                                            std::chrono::milliseconds);
  explicit OuvinteLocal(intptr_t soquete) : soquete_(soquete) {}
  intptr_t soquete_ = -1;
};

}  // namespace orvan::plataforma
