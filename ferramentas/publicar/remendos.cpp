#include "remendos.hpp"

#include <zstd.h>

#include <memory>
#include <optional>
#include <set>

#include "atualizacao/aplicacao_do_remendo.hpp"
#include "atualizacao/manifesto.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::publicar {

using Json = nlohmann::ordered_json;

namespace {

struct LiberarCCtx {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// The level sets how the reference is indexed too: the binary-tree levels
// (16 and up) index a 256 MiB old file at a few MB/s; this one, with its hash
// chains, in seconds, and long-distance matching finds the long matches anyway.
constexpr int kNivel = 9;

int janela_para(uint64_t bytes) {
  int log = 10;  // zstd's smallest window
  while (log < atualizacao::kJanelaMaximaDoRemendo && (uint64_t{1} << log) < bytes) ++log;
  return log;
}

std::string sha_de(const Json& manifesto, const char* bloco) {
  auto b = manifesto.find(bloco);
  if (b == manifesto.end() || !b->is_object()) return {};
  auto s = b->find("sha256");
  return s != b->end() && s->is_string() ? s->get<std::string>() : std::string();
}

}  // namespace

Resultado<std::string> fazer_remendo(std::string_view antigo, std::string_view novo) {
  std::unique_ptr<ZSTD_CCtx, LiberarCCtx> cctx(ZSTD_createCCtx());
  if (!cctx) return erro("sem memoria para o zstd");
  size_t r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, kNivel);
  if (!ZSTD_isError(r))
    r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, janela_para(uint64_t{antigo.size()} + novo.size()));
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1);
  if (!ZSTD_isError(r) && !antigo.empty()) r = ZSTD_CCtx_refPrefix(cctx.get(), antigo.data(), antigo.size());
  if (ZSTD_isError(r)) return erro(std::string("zstd: ") + ZSTD_getErrorName(r));
  std::string saida(ZSTD_compressBound(novo.size()), '\0');
  r = ZSTD_compress2(cctx.get(), saida.data(), saida.size(), novo.data(), novo.size());
  if (ZSTD_isError(r)) return erro(std::string("zstd: ") + ZSTD_getErrorName(r));
  saida.resize(r);
  return saida;
}

Json remendos_da_publicacao(const std::optional<std::string>& vivo, const std::vector<std::string>& novos,
                            const FontesDoRemendo& fontes) {
  Json lista = Json::array();
  if (!vivo) return lista;  // a first publication
  Json anterior = Json::parse(*vivo, nullptr, false);
  if (anterior.is_discarded() || !anterior.is_object()) return lista;
  const auto& aviso = fontes.aviso;
  std::set<std::pair<std::string, std::string>> feitos;  // (de, para)
  const char* blocos[] = {"exe", "launcher"};
  for (size_t i = 0; i < novos.size() && i < 2; ++i) {
    const std::string de = sha_de(anterior, blocos[i]);
    const std::string& para = novos[i];
    if (de.empty() || de == para || feitos.count({de, para})) continue;
    auto velho = atualizacao::hex_minusculo_64(de) ? fontes.ler_vivo(de) : std::nullopt;
    auto novo = fontes.ler_novo(para);
    if (!velho || !novo) {
      aviso("sem remendo de " + de.substr(0, 8) + ": exe/" + de + " falta ou nao confere");
      continue;
    }
    auto remendo = fazer_remendo(*velho, *novo);
    if (!remendo) {
      aviso("sem remendo de " + de.substr(0, 8) + ": " + remendo.erro());
      continue;
    }
    if (remendo->size() >= novo->size()) {
      aviso("remendo de " + de.substr(0, 8) + " nao fica menor que o exe; nao listado");
      continue;
    }
    auto sha = sha256_dos_bytes(*remendo);
    if (!sha) {
      aviso("sem remendo de " + de.substr(0, 8) + ": " + sha.erro());
      continue;
    }
    if (!fontes.colocar(*sha, *remendo)) {
      aviso("sem remendo de " + de.substr(0, 8) + ": exe/" + *sha + " nao foi colocado");
      continue;
    }
    lista.push_back(atualizacao::remendo_para_json({de, para, *sha, remendo->size()}));
    feitos.insert({de, para});
  }

  // Patches of earlier publications that lead to an executable published again.
  auto velhos = anterior.find("remendos");
  if (velhos != anterior.end() && velhos->is_array()) {
    for (const Json& r : *velhos) {
      // Read and judged by the launcher's own rules: one entry it would
      // refuse would cost the new manifest its whole list.
      auto lido = leitura::ler_registro<atualizacao::Remendo>(r.dump());
      if (!lido || atualizacao::defeito_dos_remendos({*lido})) continue;
      const atualizacao::Remendo& velho = *lido;
      const bool ainda_leva = std::find(novos.begin(), novos.end(), velho.para) != novos.end();
      if (!ainda_leva || feitos.count({velho.de, velho.para})) continue;
      auto bytes = fontes.ler_vivo(velho.sha256);
      if (!bytes || bytes->size() != velho.tamanho) continue;
      lista.push_back(atualizacao::remendo_para_json(velho));
      feitos.insert({velho.de, velho.para});
    }
  }
  return lista;
}

}  // namespace orvan::publicar
