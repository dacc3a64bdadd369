#pragma once
// The published manifest, its signature and the version hint.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "base/resultado.hpp"
#include "nucleo/leitura_de_registros.hpp"

namespace orvan::atualizacao {

// One published executable.
// The largest manifest read, in its fetch and in its decoding (64 MiB).
inline constexpr uint64_t kTetoDoManifesto = 67108864;

struct Exe {
  std::string versao;
  std::string nome;
  std::string sha256;
  uint64_t tamanho = 0;
  bool operator==(const Exe&) const = default;
};
void declarar_membros(leitura::Membros& m, Exe& e);

// {"versao","nome","sha256","tamanho"}, all four always written.
Json exe_para_json(const Exe& exe);
// Non-empty name, 64 lower-case hex digest, size above 0.
bool exe_valido(const Exe& exe);
bool hex_minusculo_64(std::string_view s);

// A published patch: applied to the installed executable of digest `de`, it
// gives the published one of digest `para`. Stored as `exe/<sha256>`.
struct Remendo {
  std::string de;
  std::string para;
  std::string sha256;
  uint64_t tamanho = 0;
  bool operator==(const Remendo&) const = default;
};
void declarar_membros(leitura::Membros& m, Remendo& r);
// {"de","para","sha256","tamanho"}, as the manifest lists a patch.
Json remendo_para_json(const Remendo& remendo);

// The most patches one manifest may list; keeps verificado.json, which holds
// them, far below its reader's 1 MiB.
inline constexpr size_t kMaximoDeRemendos = 1024;

// The value of the manifest's "remendos" member: an array of at most
// kMaximoDeRemendos records with three 64 lower-case hex digests (`de`
// differing from `para`) and a size above 0. Answers the defect's text otherwise.
Resultado<std::vector<Remendo>> ler_remendos(std::string_view bloco);
// The same rules on a list already read; the defect's text, or nothing.
std::optional<std::string> defeito_dos_remendos(const std::vector<Remendo>& remendos);

// The patch from `de` to `para`, if the list has one.
std::optional<Remendo> remendo_entre(const std::vector<Remendo>& remendos, std::string_view de, std::string_view para);

struct ManifestoVerificado {
  std::string versao;
  Exe exe;
  std::optional<Exe> launcher;
  std::string bytes;  // manifest.json exactly as received; empty when taken from the stored record
  // The publication's sequence number; 0 when the manifest has none. A launcher
  // never accepts a lower one than it verified before (see verificado.hpp).
  uint64_t serie = 0;
  // The usable patches; empty when the manifest lists none or a defective list.
  std::vector<Remendo> remendos;
};

inline constexpr const char* kAssinaturaInvalida = "assinatura do manifesto ausente ou invalida";

struct ErroDeAssinatura {};
struct FormatoDesconhecido {
  uint64_t formato = 0;
};
struct ErroDeTexto {
  std::string texto;
};
using ErroDoManifesto = std::variant<ErroDeAssinatura, FormatoDesconhecido, ErroDeTexto>;
std::string texto_do_erro(const ErroDoManifesto& e);

// Verifies the signature over the exact bytes, then reads the manifest in two
// passes. Writes one log line only, for a defective launcher block or patch
// list (each costs only itself, never the manifest).
Resultado<ManifestoVerificado, ErroDoManifesto> verificar_e_ler_manifesto(std::string_view chave_hex,
                                                                          std::string_view assinatura,
                                                                          std::string manifesto);

// The version hint's digest, or nothing when the hint is unreadable.
std::optional<std::string> ler_dica(std::string_view bytes);

}  // namespace orvan::atualizacao
