/*
 * Writes through a lambda whose early returns lead to one place that deletes the temporary file,
 * so a step that fails leaves the old destination as it was.
 */
#include "nucleo/gravacao_por_troca.hpp"

#include <system_error>

#include "plataforma/arquivos.hpp"

namespace orvan {

namespace fs = std::filesystem;

Feito<> gravar_por_troca(const fs::path& destino, const fs::path& temporario, std::string_view texto) {
  const fs::path pasta = destino.parent_path();
  if (pasta.empty()) return erro("caminho sem pasta");
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) return erro(pasta.string() + ": " + ec.message());

  auto escrever = [&]() -> Feito<> {
    auto arquivo = plataforma::abrir_para_gravar(temporario);
    if (!arquivo) return erro(arquivo.erro());
    // Done before the text is written, so the content does not first sit under other permissions.
    auto permissoes = plataforma::copiar_permissoes(destino, *arquivo);
    if (!permissoes) {
      (void)plataforma::fechar(*arquivo);
      return erro(temporario.string() + ": " + permissoes.erro());
    }
    auto escrito = plataforma::escrever_tudo(*arquivo, texto);
    auto descarregado = escrito ? plataforma::descarregar(*arquivo) : Feito<>(feito);
    // The file is closed whether or not writing worked, and before the checks, which report the
    // earliest failure. A skipped flush counts as success, leaving the write error to speak.
    auto fechado = plataforma::fechar(*arquivo);
    if (!escrito) return erro(temporario.string() + ": " + escrito.erro());
    if (!descarregado) return erro(temporario.string() + ": " + descarregado.erro());
    if (!fechado) return erro(temporario.string() + ": " + fechado.erro());
    // Renaming comes after the flush; otherwise a crash could leave the final name on incomplete
    // data.
    return plataforma::renomear_sobre(temporario, destino);
  };
  if (auto feito_ = escrever(); !feito_) {
    (void)plataforma::apagar(temporario);
    return feito_;
  }
  (void)plataforma::descarregar_pasta(pasta);  // the rename itself on the disk; the file is whole either way
  return feito;
}

}  // namespace orvan
