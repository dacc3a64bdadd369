#pragma once
// The wait for the browser's return on the loopback port.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "google/tentativas.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/soquetes.hpp"

namespace orvan::google {

// The pauses of an attempt; tests shorten them.
struct PrazosDoGoogle {
  std::chrono::milliseconds intervalo{120};            // at most between looks at the cancel mark
  std::chrono::milliseconds limite_de_leitura{10000};  // from a connection's accept to its request line
  std::chrono::milliseconds prazo{300000};             // for the whole wait
  std::chrono::milliseconds resumo{1000};              // at least between two lines about ignored connections
};

// Connections read side by side; one more evicts the one waiting longest,
// so idle local clients cannot keep the browser's return from being read.
inline constexpr size_t kConexoesAoMesmoTempo = 64;

struct Escuta {
  std::string estado;          // the state this attempt sent
  plataforma::Instante prazo;  // monotonic
  std::string resposta;        // the HTTP reply every request gets
  uint64_t numero = 0;         // the attempt
};

// Blocking: answers the code of this attempt's return, or nothing (deadline,
// cancellation, refusal in the browser, listener error; each logged). Every
// request read, and every connection dropped, gets `e.resposta`. Closes the
// listener before answering.
std::optional<std::string> ouvir_a_volta(plataforma::OuvinteLocal ouvinte, const Escuta& e,
                                         const Tentativas& tentativas, const PrazosDoGoogle& prazos);

}  // namespace orvan::google
