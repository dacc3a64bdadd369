#pragma once
// verificado.json: the last manifest whose signature this launcher verified,
// with the SHA-256 of its exact bytes. A cache: losing it costs one download.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "atualizacao/manifesto.hpp"
#include "nucleo/leitura_de_registros.hpp"

namespace orvan::atualizacao {

struct Verificado {
  std::string versao;
  std::string manifesto_sha256;
  Exe exe;
  std::optional<Exe> launcher;
  uint64_t serie = 0;  // the verified manifest's; a record without it reads as 0
  // The verified manifest's usable patches, so that a run that does not fetch
  // the manifest again can still use one.
  std::vector<Remendo> remendos;
};
void declarar_membros(leitura::Membros& m, Verificado& v);

// The folder of the record: the per-user local data folder and the identifier.
std::optional<std::filesystem::path> pasta_dos_dados_locais();

// Compact JSON, members in the order versao, manifesto_sha256, exe, launcher,
// then serie when above 0 and remendos when not empty (a launcher that knows
// neither ignores them).
std::string serializar(const Verificado& v);
// A valid record or nothing (missing, unreadable, malformed or invalid).
std::optional<Verificado> ler_verificado(const std::filesystem::path& pasta);
std::optional<Verificado> verificado_de_texto(std::string_view texto);
Verificado montar_verificado(const ManifestoVerificado& m);
// Through verificado.json.tmp, flushed, then renamed over the record.
Feito<> gravar_verificado(const std::filesystem::path& pasta, const Verificado& v);
ManifestoVerificado para_manifesto(const Verificado& v);

// The replay guard: why a manifest that verified must still be refused after
// the record `guardado` (a lower serie, or the same serie with other bytes),
// as the log line's text without its tag; nothing when it is acceptable.
// Serie 0 is a publication without a serie: other bytes at 0 are accepted.
std::optional<std::string> recusa_por_serie(const Verificado& guardado, const ManifestoVerificado& novo);

}  // namespace orvan::atualizacao
