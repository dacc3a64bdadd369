/*
 * Turns file contents or in-memory bytes into SHA-256 text; the path form opens and closes the
 * file around the open-file form, and every digest ends in the same hexadecimal conversion.
 */
#include "nucleo/resumo_de_arquivo.hpp"

#include <memory>

#include "plataforma/arquivos.hpp"
#include "plataforma/sha256.hpp"

namespace orvan {

std::string em_hexadecimal(const uint8_t* bytes, size_t tamanho) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string saida(tamanho * 2, '0');
  for (size_t i = 0; i < tamanho; ++i) {
    // High nibble first: byte 0xA7 at index 1 fills positions 2 and 3 with "a7".
    saida[2 * i] = kDigitos[bytes[i] >> 4];
    saida[2 * i + 1] = kDigitos[bytes[i] & 0x0F];
  }
  return saida;
}

// Never closes `arquivo`, on success or failure; that stays with the caller.
Resultado<std::string> sha256_do_aberto(plataforma::Arquivo arquivo) {
  plataforma::Sha256 sha;
  auto pedaco = std::make_unique_for_overwrite<char[]>(kPedacoDoResumo);
  for (;;) {
    auto n = plataforma::ler(arquivo, pedaco.get(), kPedacoDoResumo);
    if (!n) return erro(n.erro());
    // Only a zero-byte read ends the loop, so a short read merely hashes its *n bytes and
    // continues.
    if (*n == 0) break;
    sha.acrescentar(pedaco.get(), *n);
  }
  auto r = sha.concluir();
  if (!r) return erro(r.erro());
  return em_hexadecimal(r->data(), r->size());
}

Resultado<std::string> sha256_do_arquivo(const std::filesystem::path& caminho) {
  auto a = plataforma::abrir_para_leitura(caminho);
  if (!a) return erro(a.erro());
  // Held rather than returned at once, so the file is closed even when digesting fails.
  auto r = sha256_do_aberto(*a);
  (void)plataforma::fechar(*a);
  return r;
}

Resultado<std::string> sha256_dos_bytes(std::string_view bytes) {
  plataforma::Sha256 sha;
  sha.acrescentar(bytes.data(), bytes.size());
  auto r = sha.concluir();
  if (!r) return erro(r.erro());
  return em_hexadecimal(r->data(), r->size());
}

}  // namespace orvan
