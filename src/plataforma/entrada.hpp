#pragma once
// Reading a program's input in a way another thread can interrupt.
#include <cstddef>
#include <memory>

namespace orvan::plataforma {

class EntradaDespertavel {
 public:
  // `descritor`: the C runtime's descriptor to read (0 for standard input).
  explicit EntradaDespertavel(int descritor);
  ~EntradaDespertavel();
  EntradaDespertavel(const EntradaDespertavel&) = delete;
  EntradaDespertavel& operator=(const EntradaDespertavel&) = delete;

  struct Lido {
    size_t tamanho = 0;
    bool fim = false;       // the input ended (or could not be read)
    bool acordado = false;  // acordar was called; nothing more is read
  };
  // Blocks until some bytes arrive, the input ends or acordar is called.
  Lido ler(char* destino, size_t tamanho);
  // From any thread: the current and every later ler answer `acordado`.
  // False when this reader cannot be woken (the system refused the means).
  bool acordar();

 private:
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace orvan::plataforma
