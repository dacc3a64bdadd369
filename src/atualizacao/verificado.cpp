/*
 * Keeps a small JSON record of the last verified manifest and judges newer manifests against it.
 * montar_verificado reduces the manifest to its fields plus a digest of its exact bytes, and
 * gravar_verificado stores that. On the way back ler_verificado hands the file's text to
 * verificado_de_texto, which drops the whole record if one check fails. recusa_por_serie compares
 * serie numbers first and hashes bytes only on a tie.
 */
#include "atualizacao/verificado.hpp"

#include <fstream>
#include <sstream>

#include "nucleo/definicoes.hpp"
#include "nucleo/gravacao_por_troca.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/pastas.hpp"

namespace orvan::atualizacao {

namespace fs = std::filesystem;

std::optional<fs::path> pasta_dos_dados_locais() {
  auto local = plataforma::pasta_local();
  if (!local) return std::nullopt;
  return *local / kIdentificador;
}

std::string serializar(const Verificado& v) {
  Json j = Json::object();
  j["versao"] = v.versao;
  j["manifesto_sha256"] = v.manifesto_sha256;
  j["exe"] = exe_para_json(v.exe);
  j["launcher"] = v.launcher ? exe_para_json(*v.launcher) : Json(nullptr);
  // An omitted serie reads back as the member's default 0, so leaving it out loses nothing.
  if (v.serie > 0) j["serie"] = v.serie;
  if (!v.remendos.empty()) {
    Json lista = Json::array();
    for (const Remendo& r : v.remendos) lista.push_back(remendo_para_json(r));
    j["remendos"] = std::move(lista);
  }
  return j.dump();
}

void declarar_membros(leitura::Membros& m, Verificado& v) {
  m.obrigatorio("versao", v.versao);
  m.obrigatorio("manifesto_sha256", v.manifesto_sha256);
  m.obrigatorio("exe", v.exe);
  m.opcional("launcher", v.launcher);
  m.opcional("serie", v.serie);
  m.opcional("remendos", v.remendos);
}

std::optional<Verificado> verificado_de_texto(std::string_view texto) {
  auto lido = leitura::ler_registro<Verificado>(texto);
  if (!lido) return std::nullopt;
  const Verificado& v = *lido;
  if (v.versao.empty() || !hex_minusculo_64(v.manifesto_sha256) || !exe_valido(v.exe)) return std::nullopt;
  if (v.launcher && !exe_valido(*v.launcher)) return std::nullopt;
  if (defeito_dos_remendos(v.remendos)) return std::nullopt;
  return std::move(*lido);
}

std::optional<Verificado> ler_verificado(const fs::path& pasta) {
  std::ifstream f(pasta / "verificado.json", std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream texto;
  texto << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return verificado_de_texto(texto.str());
}

// If hashing fails the digest is left empty; recusa_por_serie then refuses any manifest of the
// same serie above 0, because no computed digest equals it.
Verificado montar_verificado(const ManifestoVerificado& m) {
  auto resumo = sha256_dos_bytes(m.bytes);
  return Verificado{m.versao, resumo ? *resumo : std::string(), m.exe, m.launcher, m.serie, m.remendos};
}

Feito<> gravar_verificado(const fs::path& pasta, const Verificado& v) {
  return gravar_por_troca(pasta / "verificado.json", pasta / "verificado.json.tmp", serializar(v));
}

// The record holds only the digest of the manifest's bytes, so the bytes stay empty here and
// hashing the result does not give manifesto_sha256 back.
ManifestoVerificado para_manifesto(const Verificado& v) {
  return ManifestoVerificado{v.versao, v.exe, v.launcher, {}, v.serie, v.remendos};
}

std::optional<std::string> recusa_por_serie(const Verificado& guardado, const ManifestoVerificado& novo) {
  if (novo.serie < guardado.serie)
    return "manifesto mais antigo que o verificado (serie " + std::to_string(novo.serie) + " < " +
           std::to_string(guardado.serie) + ")";
  // With 7 on record, 6 was refused above, 8 passes unhashed, and 7 passes only if its bytes give
  // the stored digest. A failed hash counts as a difference.
  if (novo.serie == guardado.serie && guardado.serie > 0) {
    auto resumo = sha256_dos_bytes(novo.bytes);
    if (!resumo || *resumo != guardado.manifesto_sha256)
      return "manifesto diferente do verificado na mesma serie (serie " + std::to_string(novo.serie) + ")";
  }
  return std::nullopt;
}

}  // namespace orvan::atualizacao
