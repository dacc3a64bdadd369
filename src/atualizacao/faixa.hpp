#pragma once
// The update state: sent on the page's channel while a run works, and the
// run's final value.
#include <cstdint>
#include <string>
#include <variant>

#include "base/json.hpp"

namespace orvan::atualizacao {

enum class Motivo { SemJogo, JogoAberto, Download, Pasta, LauncherDesatualizado, SemPlataforma };

struct Verificando {};
struct Baixando {
  uint64_t bytes = 0;
  uint64_t total = 0;
};
struct AtualizandoLauncher {
  uint64_t bytes = 0;
  uint64_t total = 0;
};
struct Atualizado {
  std::string versao;
};
struct Desatualizado {
  std::string versao;
};
struct SemVerificacao {};
struct Falha {
  Motivo motivo = Motivo::SemJogo;
  bool jogo_instalado = false;
};

using Faixa =
    std::variant<Verificando, Baixando, AtualizandoLauncher, Atualizado, Desatualizado, SemVerificacao, Falha>;

// "sem_jogo", "jogo_aberto", ...
const char* texto_do_motivo(Motivo m);
// The wire form: {"estado": ..., then the state's members}.
Json para_json(const Faixa& faixa);
// The log form: `Falha { motivo: JogoAberto, jogo_instalado: true }`.
std::string forma_de_registro(const Faixa& faixa);

}  // namespace orvan::atualizacao
