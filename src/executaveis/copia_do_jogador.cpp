/*
 * Decides at start-up whether this process stays where it is or gives way to a copy in the
 * player's data folder. It stays if it already is that copy or if its folder is writable;
 * otherwise it makes sure the copy exists and switches to it. Failures are reported on standard
 * error and end in nullopt, which lets the caller carry on.
 */
#include "executaveis/copia_do_jogador.hpp"

#include <string>
#include <system_error>

#include "nucleo/definicoes.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/copia_do_programa.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/processos.hpp"

namespace orvan {

namespace fs = std::filesystem;

namespace {

void avisar(const std::string& linha) { plataforma::escrever_no_stderr("[abertura] " + linha + "\n"); }

}  // namespace

std::optional<fs::path> caminho_da_copia_do_jogador() {
  auto local = plataforma::pasta_local();
  // A relative folder would put the game wherever the launcher was started from.
  if (!local || !local->is_absolute()) return std::nullopt;
  return *local / kIdentificador / "jogo" / "orvan-launcher";
}

std::optional<fs::path> usar_a_copia_do_jogador(char** argv) {
  const fs::path programa = plataforma::arquivo_do_programa_em_execucao();
  const auto copia = caminho_da_copia_do_jogador();
  // The copy itself runs where it is, whatever its folder allows.
  std::error_code e;
  // The error_code overload answers false instead of throwing when the copy does not exist yet, as
  // on a first run.
  if (copia && fs::equivalent(programa, *copia, e)) return copia->parent_path();

  auto exe = plataforma::executavel_atual();
  if (!exe) {
    avisar("nao descobri o executavel deste launcher (" + exe.erro() + "); ele segue onde esta");
    return std::nullopt;
  }
  const fs::path pasta = exe->parent_path();
  // The ordinary case for a launcher in a writable folder: no copy is made and nothing is printed.
  if (plataforma::pasta_gravavel(pasta)) return std::nullopt;

  const std::string aqui = "; o launcher segue em " + pasta.string() + ", onde nao atualiza";
  if (!copia) {
    avisar("sem pasta de dados do jogador (XDG_DATA_HOME e HOME vazios ou relativos)" + aqui);
    return std::nullopt;
  }
  auto feita = plataforma::garantir_copia(programa, *copia);
  if (!feita) {
    avisar("nao fiz a copia do jogador: " + feita.erro() + aqui);
    return std::nullopt;
  }
  // Only making or remaking the copy is announced; any other successful outcome passes silently.
  if (*feita == plataforma::Copia::criada) avisar("copia do jogador criada em " + copia->string());
  if (*feita == plataforma::Copia::refeita) avisar("copia do jogador refeita em " + copia->string());
  // On success the other program takes over this process, so the lines after this call run only
  // when the switch failed.
  auto trocado = plataforma::trocar_de_programa(*copia, argv);
  avisar("nao abri a copia do jogador: " + trocado.erro() + aqui);
  return std::nullopt;
}

}  // namespace orvan
