/*
 * Replaces a file in steps, each taken after the one before succeeded, so that a failure before
 * the rename leaves the old content in place.
 */
#include "gravacao_atomica.hpp"

#include "plataforma/arquivos.hpp"

namespace orvan::publicar {

Feito<> gravar_atomico(const std::filesystem::path& destino, std::string_view dados) {
  namespace p = orvan::plataforma;
  const std::filesystem::path tmp = destino.string() + ".publicando";
  auto arquivo = p::abrir_para_gravar(tmp);
  if (!arquivo) return erro(arquivo.erro());
  auto escrito = p::escrever_tudo(*arquivo, dados);
  // Flushed before the rename, or a crash could leave the final name on incomplete data.
  if (escrito) escrito = p::descarregar(*arquivo);
  (void)p::fechar(*arquivo);
  if (!escrito) return erro(tmp.string() + ": " + escrito.erro());
  if (auto r = p::renomear_sobre(tmp, destino); !r) return erro(r.erro());
  (void)p::descarregar_pasta(destino.parent_path());
  return feito;
}

}  // namespace orvan::publicar
