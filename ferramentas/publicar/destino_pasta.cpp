/*
 * Publishes into a local folder, where the SHA-256 of an executable is also its file name under
 * exe/. New content is written beside its target under a ".publicando" name and takes the real
 * name only once complete, so a reader does not meet a half-written file. Reads trust the digest
 * of the bytes on disk and not the name. In a dry run the two writing methods print what they
 * would do and leave the folder as it was.
 */
#include "destino_pasta.hpp"

#include <iostream>
#include <vector>

#include "arquivo_aberto.hpp"
#include "nucleo/gravacao_por_troca.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/sha256.hpp"

namespace orvan::publicar {
namespace p = orvan::plataforma;

namespace {

// Copies `origem` to `copia` a piece at a time (an executable is never held
// whole in memory), flushed; fails when the bytes copied are not `sha256`.
Feito<> copiar_conferindo(const fs::path& origem, const fs::path& copia, const std::string& sha256) {
  auto de = p::abrir_para_leitura(origem);
  if (!de) return erro(origem.string() + ": " + de.erro());
  const FecharAoSair fechar_de{*de};
  auto para = p::abrir_para_gravar(copia);
  if (!para) return erro(copia.string() + ": " + para.erro());
  const FecharAoSair fechar_para{*para};
  p::Sha256 sha;
  std::vector<char> pedaco(kPedacoDoResumo);
  for (;;) {
    auto n = p::ler(*de, pedaco.data(), pedaco.size());
    if (!n) return erro(origem.string() + ": " + n.erro());
    if (*n == 0) break;
    // The digest takes the same buffer that is written, so a match covers the bytes of the copy
    // and not a separate reading of the source.
    sha.acrescentar(pedaco.data(), *n);
    if (auto e = p::escrever_tudo(*para, std::string_view(pedaco.data(), *n)); !e)
      return erro(copia.string() + ": " + e.erro());
  }
  auto lido = sha.concluir();
  if (!lido || em_hexadecimal(lido->data(), lido->size()) != sha256)
    return erro(origem.string() + ": mudou durante a publicacao");
  // Flushed before the caller renames, so the final name is not given to data that has yet to
  // reach the disk.
  if (auto d = p::descarregar(*para); !d) return erro(copia.string() + ": " + d.erro());
  return feito;
}

}  // namespace

Resultado<std::optional<std::string>> DestinoPasta::ler_vivo(const std::string& nome) {
  const fs::path caminho = pasta_ / nome;
  std::error_code ec;
  if (!fs::exists(caminho, ec)) {
    // exists() also answers false when it could not tell. Only a false without an error code means
    // there is no file; a folder that cannot be read must not pass for a first publication.
    if (ec) return erro(caminho.string() + ": " + ec.message());
    return std::optional<std::string>();
  }
  auto bytes = p::ler_arquivo_inteiro(caminho);
  if (!bytes) return erro(caminho.string() + ": " + bytes.erro().texto);
  return std::optional<std::string>(std::move(*bytes));
}

// The size goes unused: the digest of the existing file decides.
Resultado<bool> DestinoPasta::colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t) {
  const fs::path destino = pasta_ / "exe" / sha256;
  std::error_code ec;
  // Content-addressed: an existing file of that name is only rewritten if it differs.
  if (fs::exists(destino, ec)) {
    auto atual = sha256_do_arquivo(destino);
    // A file that cannot be read or has another digest falls through and is replaced.
    if (atual && *atual == sha256) return false;
  }
  // Asked after the comparison, so a dry run names only the executables that a real run would
  // write.
  if (simular_) {
    std::cout << "gravaria exe/" << sha256 << "\n";
    return true;
  }
  fs::create_directories(pasta_ / "exe", ec);
  if (ec) return erro((pasta_ / "exe").string() + ": " + ec.message());
  // In the same folder as the target, which keeps the rename within one file system.
  const fs::path temporario = destino.string() + ".publicando";
  if (auto r = copiar_conferindo(origem, temporario, sha256); !r) {
    (void)p::apagar(temporario);
    return erro(r.erro());
  }
  if (auto r = p::renomear_sobre(temporario, destino); !r) {
    (void)p::apagar(temporario);
    return erro(r.erro());
  }
  (void)p::descarregar_pasta(destino.parent_path());
  return true;
}

Feito<> DestinoPasta::gravar(const std::string& nome, const std::string& bytes) {
  if (simular_) {
    std::cout << "gravaria " << nome << " (" << bytes.size() << " bytes)\n";
    return feito;
  }
  return gravar_por_troca(pasta_ / nome, (pasta_ / nome).string() + ".publicando", bytes);
}

// Returns the live file itself, not a copy in `trabalho`: a caller that changes or deletes it
// changes the publication.
Resultado<fs::path> DestinoPasta::exe_vivo(const std::string& sha256, const fs::path&) {
  const fs::path caminho = pasta_ / "exe" / sha256;
  auto atual = sha256_do_arquivo(caminho);
  if (!atual) return erro(caminho.string() + ": " + atual.erro());
  if (*atual != sha256) return erro(caminho.string() + ": nao confere com o nome");
  return caminho;
}

// A local file costs only its reading to check: the digest stays the test.
Resultado<std::optional<uint64_t>> DestinoPasta::tamanho_vivo(const std::string& sha256) {
  auto caminho = exe_vivo(sha256, {});
  // Missing, unreadable and mismatched files all count as absent here; only a failure to get the
  // size is an error.
  if (!caminho) return std::optional<uint64_t>();
  std::error_code ec;
  const uint64_t tamanho = fs::file_size(*caminho, ec);
  if (ec) return erro(caminho->string() + ": " + ec.message());
  return std::optional<uint64_t>(tamanho);
}

}  // namespace orvan::publicar
