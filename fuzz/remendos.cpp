// The manifest's patch list on arbitrary bytes (the value of its "remendos"
// member). An accepted list holds only valid records, at most the maximum,
// finds each of its records by its two digests, and comes back equal from the
// verified-state record that keeps it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atualizacao/manifesto.hpp"
#include "atualizacao/verificado.hpp"

namespace {

using namespace orvan::atualizacao;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  auto lidos = ler_remendos(bytes);
  if (!lidos) return 0;
  if (lidos->size() > kMaximoDeRemendos || defeito_dos_remendos(*lidos)) falhar("lista invalida aceita");
  for (const Remendo& r : *lidos) {
    if (r.de == r.para || r.tamanho == 0) falhar("remendo invalido aceito");
    auto achado = remendo_entre(*lidos, r.de, r.para);
    if (!achado || achado->de != r.de || achado->para != r.para) falhar("remendo listado nao encontrado");
  }
  Verificado v;
  v.versao = "1";
  v.manifesto_sha256 = std::string(64, 'a');
  v.exe = Exe{"1", "ORVAN.exe", std::string(64, 'b'), 1};
  v.remendos = *lidos;
  auto de_volta = verificado_de_texto(serializar(v));
  if (!de_volta || de_volta->remendos != *lidos) falhar("remendos nao voltam iguais do registro");
  return 0;
}
