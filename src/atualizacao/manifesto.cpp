/*
 * Checks the manifest's signature, decodes it in stages and validates the executables and patches
 * it lists. The format number is read first, then the main record, whose launcher and patch blocks
 * stay as raw text and are decoded on their own afterwards. The declarar_membros overloads tell
 * the record reader which members each type has and which of them must be present. A defect in the
 * main record refuses the manifest, while one in a raw block is logged and leaves that part empty.
 */
#include "atualizacao/manifesto.hpp"

#include "atualizacao/assinatura.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

// The version is optional here because verificar_e_ler_manifesto overwrites it with the manifest's
// own for both executables.
void declarar_membros(leitura::Membros& m, Exe& e) {
  m.opcional("versao", e.versao);
  m.obrigatorio("nome", e.nome);
  m.obrigatorio("sha256", e.sha256);
  m.obrigatorio("tamanho", e.tamanho);
}

void declarar_membros(leitura::Membros& m, Remendo& r) {
  m.obrigatorio("de", r.de);
  m.obrigatorio("para", r.para);
  m.obrigatorio("sha256", r.sha256);
  m.obrigatorio("tamanho", r.tamanho);
}

namespace {

// First pass: only the format number.
struct SoOFormato {
  uint64_t formato = 0;
};
// Reading this alone lets a manifest of another format be reported by its number, even if its
// other members no longer fit CabecaDoManifesto.
void declarar_membros(leitura::Membros& m, SoOFormato& r) { m.obrigatorio("formato", r.formato); }

// The launcher block and the patch list are read apart, in both passes: a
// fault inside one, a repeated member included, costs only the self-update or
// the patches.
constexpr std::string_view kBlocosAParte[] = {"launcher", "remendos"};

// Second pass of a format-1 manifest.
struct CabecaDoManifesto {
  std::string versao;
  Exe exe;
  leitura::TextoBruto launcher;  // absent: empty
  leitura::TextoBruto remendos;  // absent: empty
  uint64_t serie = 0;
};
void declarar_membros(leitura::Membros& m, CabecaDoManifesto& r) {
  m.obrigatorio("versao", r.versao);
  m.obrigatorio("exe", r.exe);
  m.opcional("launcher", r.launcher);
  m.opcional("serie", r.serie);
  m.opcional("remendos", r.remendos);
}

// Gives the bare array a named member, matching the object that ler_remendos builds around it.
struct Lista {
  std::vector<Remendo> remendos;
};
void declarar_membros(leitura::Membros& m, Lista& r) { m.obrigatorio("remendos", r.remendos); }

struct Dica {
  std::string manifesto_sha256;
};
void declarar_membros(leitura::Membros& m, Dica& r) { m.obrigatorio("manifesto_sha256", r.manifesto_sha256); }

}  // namespace

Json remendo_para_json(const Remendo& r) {
  return Json{{"de", r.de}, {"para", r.para}, {"sha256", r.sha256}, {"tamanho", r.tamanho}};
}

Json exe_para_json(const Exe& exe) {
  Json j = Json::object();
  j["versao"] = exe.versao;
  j["nome"] = exe.nome;
  j["sha256"] = exe.sha256;
  j["tamanho"] = exe.tamanho;
  return j;
}

bool hex_minusculo_64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The version is not looked at: a manifest's executables get theirs from the top level, where it
// is checked once.
bool exe_valido(const Exe& exe) { return !exe.nome.empty() && hex_minusculo_64(exe.sha256) && exe.tamanho > 0; }

std::string texto_do_erro(const ErroDoManifesto& e) {
  if (std::holds_alternative<ErroDeAssinatura>(e)) return kAssinaturaInvalida;
  if (auto* f = std::get_if<FormatoDesconhecido>(&e))
    return "manifesto de formato " + std::to_string(f->formato) + " desconhecido";
  // Only ErroDeTexto is left after the two tests above, so this get cannot throw.
  return std::get<ErroDeTexto>(e).texto;
}

Resultado<ManifestoVerificado, ErroDoManifesto> verificar_e_ler_manifesto(std::string_view chave_hex,
                                                                          std::string_view assinatura,
                                                                          std::string manifesto) {
  using R = Resultado<ManifestoVerificado, ErroDoManifesto>;
  auto texto = [](std::string t) -> R { return erro(ErroDoManifesto(ErroDeTexto{std::move(t)})); };

  // Comes before any decoding, so no value from unsigned bytes reaches the reader or an error
  // text.
  if (!assinatura_confere(chave_hex, assinatura, manifesto)) return erro(ErroDoManifesto(ErroDeAssinatura{}));

  auto formato = leitura::ler_registro<SoOFormato>(manifesto, leitura::por_adl, kTetoDoManifesto, kBlocosAParte);
  if (!formato) return texto("manifesto sem formato legivel: " + formato.erro().mensagem());
  // Must precede the second pass, which knows only the layout of format 1.
  if (formato->formato != 1) return erro(ErroDoManifesto(FormatoDesconhecido{formato->formato}));

  auto cabeca = leitura::ler_registro<CabecaDoManifesto>(manifesto, leitura::por_adl, kTetoDoManifesto, kBlocosAParte);
  if (!cabeca) return texto("manifesto ilegivel: " + cabeca.erro().mensagem());

  ManifestoVerificado m;
  m.versao = cabeca->versao;
  m.exe = cabeca->exe;
  // Replaces whatever version the exe block itself carried, so the two cannot disagree.
  m.exe.versao = m.versao;
  m.serie = cabeca->serie;
  if (m.versao.empty() || !exe_valido(m.exe)) return texto("manifesto sem versao ou com exe invalido");

  // A defective launcher block costs only the self-update, never the manifest.
  const std::string& bloco = cabeca->launcher.texto;
  // An absent member leaves empty text and an explicit null leaves "null"; both mean no launcher,
  // without a log line.
  if (!bloco.empty() && bloco != "null") {
    auto launcher = leitura::ler_registro<Exe>(bloco);
    if (!launcher || !exe_valido(*launcher)) {
      registrar("[atualizacao] bloco launcher invalido no manifesto; sem autoatualizacao");
    } else {
      m.launcher = *launcher;
      m.launcher->versao = m.versao;
    }
  }
  const std::string& lista = cabeca->remendos.texto;
  if (!lista.empty() && lista != "null") {
    // The list is taken or dropped whole: one bad patch among ten leaves m.remendos empty, and the
    // update can still use the full download.
    if (auto remendos = ler_remendos(lista))
      m.remendos = std::move(*remendos);
    else
      registrar("[atualizacao] remendos invalidos no manifesto (" + remendos.erro() + "); sem remendos nesta abertura");
  }
  // Moved only now because both passes read from this string; the raw blocks used above are
  // strings held by cabeca.
  m.bytes = std::move(manifesto);
  return m;
}

Resultado<std::vector<Remendo>> ler_remendos(std::string_view bloco) {
  // Wrapped in an object so the reader's positions and limits apply as to any member.
  std::string registro = "{\"remendos\":";
  // A block of [] becomes {"remendos":[]} and yields an empty list, which is valid.
  registro += bloco;
  registro += "}";
  auto lido = leitura::ler_registro<Lista>(registro, leitura::por_adl, kTetoDoManifesto);
  if (!lido) return erro(lido.erro().mensagem());
  if (auto defeito = defeito_dos_remendos(lido->remendos)) return erro(std::move(*defeito));
  return std::move(lido->remendos);
}

std::optional<std::string> defeito_dos_remendos(const std::vector<Remendo>& remendos) {
  // Exactly 1024 patches pass and 1025 are refused, before any entry is examined.
  if (remendos.size() > kMaximoDeRemendos) return "mais de " + std::to_string(kMaximoDeRemendos) + " remendos";
  for (size_t i = 0; i < remendos.size(); ++i) {
    const Remendo& r = remendos[i];
    // The first bad entry ends the check, and its index counts from zero: a fault in the second
    // patch reads "remendo 1".
    if (!hex_minusculo_64(r.de) || !hex_minusculo_64(r.para) || !hex_minusculo_64(r.sha256) || r.tamanho == 0 ||
        r.de == r.para)
      return "remendo " + std::to_string(i) + " com digest ou tamanho invalido";
  }
  return std::nullopt;
}

// Digests are compared as text, which works because validation admits only lower-case hex.
// Duplicates of a pair are not refused earlier, so the first one listed wins.
std::optional<Remendo> remendo_entre(const std::vector<Remendo>& remendos, std::string_view de, std::string_view para) {
  for (const Remendo& r : remendos)
    if (r.de == de && r.para == para) return r;
  return std::nullopt;
}

std::optional<std::string> ler_dica(std::string_view bytes) {
  auto dica = leitura::ler_registro<Dica>(bytes);
  // An unreadable record and a malformed digest give the same empty answer, with no reason
  // reported.
  if (!dica || !hex_minusculo_64(dica->manifesto_sha256)) return std::nullopt;
  return std::move(dica->manifesto_sha256);
}

}  // namespace orvan::atualizacao
