#pragma once
// Upload progress: one bar redrawn in place on a terminal (bytes, speed,
// time left), plain lines otherwise, so that logs stay readable.
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace orvan::publicar {

class Progresso {
 public:
  using Relogio = std::chrono::steady_clock;
  Progresso(std::ostream& saida, bool terminal, std::function<Relogio::time_point()> agora = Relogio::now);

  // An object of `total` bytes starts; `ja_feitos` of them are already there.
  void comecar(const std::string& nome, uint64_t total, uint64_t ja_feitos = 0);
  // `feitos` bytes of the object are there now.
  void atualizar(uint64_t feitos);
  void terminar();
  // A line of its own (a part sent, an object skipped).
  void linha(const std::string& texto);

  // "1.5 MiB", "12.0 MiB/s", "1:05".
  static std::string bytes_legiveis(double bytes);
  static std::string duracao(double segundos);

 private:
  void desenhar(bool forcar);
  std::ostream& saida_;
  bool terminal_;
  std::function<Relogio::time_point()> agora_;
  std::string nome_;
  uint64_t total_ = 0, inicio_feitos_ = 0, feitos_ = 0;
  Relogio::time_point inicio_{}, ultimo_desenho_{};
  bool aberto_ = false;
};

// Whether standard output is a terminal.
bool saida_e_terminal();

}  // namespace orvan::publicar
