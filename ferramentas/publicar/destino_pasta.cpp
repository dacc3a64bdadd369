#include "destino_pasta.hpp"

#include <iostream>

#include "nucleo/gravacao_por_troca.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan::publicar {
namespace p = orvan::plataforma;

Resultado<std::optional<std::string>> DestinoPasta::ler_vivo(const std::string& nome) {
  const fs::path caminho = pasta_ / nome;
  std::error_code ec;
  if (!fs::exists(caminho, ec)) {
    if (ec) return erro(caminho.string() + ": " + ec.message());
    return std::optional<std::string>();
  }
  auto bytes = p::ler_arquivo_inteiro(caminho);
  if (!bytes) return erro(caminho.string() + ": " + bytes.erro().texto);
  return std::optional<std::string>(std::move(*bytes));
}

Resultado<bool> DestinoPasta::colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t) {
  const fs::path destino = pasta_ / "exe" / sha256;
  std::error_code ec;
  // Content-addressed: an existing file of that name is only rewritten if it differs.
  if (fs::exists(destino, ec)) {
    auto atual = sha256_do_arquivo(destino);
    if (atual && *atual == sha256) return false;
  }
  if (simular_) {
    std::cout << "gravaria exe/" << sha256 << "\n";
    return true;
  }
  fs::create_directories(pasta_ / "exe", ec);
  if (ec) return erro((pasta_ / "exe").string() + ": " + ec.message());
  auto bytes = p::ler_arquivo_inteiro(origem);
  if (!bytes) return erro(origem.string() + ": " + bytes.erro().texto);
  auto lido = sha256_dos_bytes(*bytes);
  if (!lido || *lido != sha256) return erro(origem.string() + ": mudou durante a publicacao");
  if (auto r = gravar_por_troca(destino, destino.string() + ".publicando", *bytes); !r) return erro(r.erro());
  return true;
}

Feito<> DestinoPasta::gravar(const std::string& nome, const std::string& bytes) {
  if (simular_) {
    std::cout << "gravaria " << nome << " (" << bytes.size() << " bytes)\n";
    return feito;
  }
  return gravar_por_troca(pasta_ / nome, (pasta_ / nome).string() + ".publicando", bytes);
}

Resultado<fs::path> DestinoPasta::exe_vivo(const std::string& sha256, const fs::path&) {
  const fs::path caminho = pasta_ / "exe" / sha256;
  auto atual = sha256_do_arquivo(caminho);
  if (!atual) return erro(caminho.string() + ": " + atual.erro());
  if (*atual != sha256) return erro(caminho.string() + ": nao confere com o nome");
  return caminho;
}

}  // namespace orvan::publicar
