#include "remendos.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_stableInBuffer: compress straight from the mapped file
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "arquivo_aberto.hpp"
#include "atualizacao/aplicacao_do_remendo.hpp"
#include "atualizacao/manifesto.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/sha256.hpp"

namespace orvan::publicar {

namespace fs = std::filesystem;
namespace p = orvan::plataforma;
using Json = nlohmann::ordered_json;

namespace {

struct LiberarCCtx {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// The level sets how the reference is indexed too: the binary-tree levels
// (16 and up) index a 256 MiB old file at a few MB/s; this one, with its hash
// chains, in seconds, and long-distance matching finds the long matches anyway.
constexpr int kNivel = 9;

// The new file is handed to the compressor this much at a time; after each
// slice the pages already passed are let go. zstd still cuts its blocks where
// the one-call path does (it holds back a partial block of a slice), so the
// frame is the same.
constexpr size_t kFatia = 8u << 20;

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

// Every patch's settings, with `antigo` as its reference.
size_t preparar(ZSTD_CCtx* cctx, std::string_view antigo, uint64_t tamanho_novo) {
  size_t r = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, kNivel);
  if (!ZSTD_isError(r))
    r = ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, janela_para(uint64_t{antigo.size()} + tamanho_novo));
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
  if (!ZSTD_isError(r) && !antigo.empty()) r = ZSTD_CCtx_refPrefix(cctx, antigo.data(), antigo.size());
  return r;
}

std::string_view vista(const p::Mapeamento& m) {
  return {reinterpret_cast<const char*>(m.dados()), static_cast<size_t>(m.tamanho())};
}

// The digest of a mapped file, its pages let go behind the reading.
std::string sha256_do_mapeado(p::Mapeamento& m) {
  p::Sha256 sha;
  for (uint64_t em = 0; em < m.tamanho(); em += kFatia) {
    const uint64_t n = std::min<uint64_t>(kFatia, m.tamanho() - em);
    sha.acrescentar(m.dados() + em, n);
    m.soltar(em, n);
  }
  auto d = sha.concluir();
  return d ? em_hexadecimal(d->data(), d->size()) : std::string();
}

std::string zstd_falhou(size_t r) { return std::string("zstd: ") + ZSTD_getErrorName(r); }

}  // namespace

Resultado<std::string> fazer_remendo(std::string_view antigo, std::string_view novo) {
  std::unique_ptr<ZSTD_CCtx, LiberarCCtx> cctx(ZSTD_createCCtx());
  if (!cctx) return erro("sem memoria para o zstd");
  if (size_t r = preparar(cctx.get(), antigo, novo.size()); ZSTD_isError(r)) return erro(zstd_falhou(r));
  std::string saida(ZSTD_compressBound(novo.size()), '\0');
  size_t r = ZSTD_compress2(cctx.get(), saida.data(), saida.size(), novo.data(), novo.size());
  if (ZSTD_isError(r)) return erro(zstd_falhou(r));
  saida.resize(r);
  return saida;
}

Resultado<std::optional<RemendoFeito>> fazer_remendo_em_arquivo(p::Mapeamento& antigo, p::Mapeamento& novo,
                                                                const fs::path& saida, uint64_t teto) {
  std::unique_ptr<ZSTD_CCtx, LiberarCCtx> cctx(ZSTD_createCCtx());
  if (!cctx) return erro("sem memoria para o zstd");
  // Stable input: zstd reads the mapping where it is instead of copying it
  // into a window of its own; the known size gives the frame the same header
  // and settings as the one-call path.
  size_t r = preparar(cctx.get(), vista(antigo), novo.tamanho());
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_stableInBuffer, 1);
  if (!ZSTD_isError(r)) r = ZSTD_CCtx_setPledgedSrcSize(cctx.get(), novo.tamanho());
  if (ZSTD_isError(r)) return erro(zstd_falhou(r));

  auto aberto = p::abrir_para_gravar(saida);
  if (!aberto) return erro(saida.string() + ": " + aberto.erro());
  const FecharAoSair fechar{*aberto};
  std::vector<char> pedaco(ZSTD_CStreamOutSize());
  p::Sha256 sha;
  uint64_t escritos = 0;
  ZSTD_inBuffer in{novo.dados(), 0, 0};
  for (;;) {
    in.size = static_cast<size_t>(std::min<uint64_t>(novo.tamanho(), in.size + kFatia));
    const bool ultima = in.size == novo.tamanho();
    size_t falta = 0;
    do {
      ZSTD_outBuffer out{pedaco.data(), pedaco.size(), 0};
      falta = ZSTD_compressStream2(cctx.get(), &out, &in, ultima ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(falta)) return erro(zstd_falhou(falta));
      if (auto e = p::escrever_tudo(*aberto, std::string_view(pedaco.data(), out.pos)); !e)
        return erro(saida.string() + ": " + e.erro());
      sha.acrescentar(pedaco.data(), out.pos);
      escritos += out.pos;
      if (escritos >= teto) return std::optional<RemendoFeito>();
    } while (ultima ? falta != 0 : in.pos < in.size);
    if (ultima) break;
    novo.soltar(0, in.pos);
    antigo.soltar(0, antigo.tamanho());
  }
  auto d = sha.concluir();
  if (!d) return erro(d.erro());
  return std::optional<RemendoFeito>(RemendoFeito{em_hexadecimal(d->data(), d->size()), escritos});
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
    auto caminho_velho = atualizacao::hex_minusculo_64(de) ? fontes.exe_vivo(de) : std::nullopt;
    auto caminho_novo = fontes.exe_novo(para);
    std::optional<p::Mapeamento> velho, novo;
    if (caminho_velho && caminho_novo) {
      auto v = p::mapear_para_leitura(*caminho_velho);
      auto n = p::mapear_para_leitura(*caminho_novo);
      if (v && n) {
        velho = std::move(*v);
        novo = std::move(*n);
      }
    }
    const std::string falta = "sem remendo de " + de.substr(0, 8) + ": exe/" + de + " falta ou nao confere";
    if (!velho || !novo) {
      aviso(falta);
      continue;
    }
    const fs::path arquivo = fontes.trabalho / ("remendo-" + std::to_string(i));
    auto remendo = fazer_remendo_em_arquivo(*velho, *novo, arquivo, novo->tamanho());
    // A mapped file shows what is written to it meanwhile: the patch counts
    // only if both files still hold the bytes their digests name.
    if (sha256_do_mapeado(*velho) != de || sha256_do_mapeado(*novo) != para) {
      aviso(falta);
      continue;
    }
    if (!remendo) {
      aviso("sem remendo de " + de.substr(0, 8) + ": " + remendo.erro());
      continue;
    }
    if (!*remendo) {
      aviso("remendo de " + de.substr(0, 8) + " nao fica menor que o exe; nao listado");
      continue;
    }
    const RemendoFeito& pronto = **remendo;
    if (!fontes.colocar(pronto.sha256, arquivo, pronto.tamanho)) {
      aviso("sem remendo de " + de.substr(0, 8) + ": exe/" + pronto.sha256 + " nao foi colocado");
      continue;
    }
    lista.push_back(atualizacao::remendo_para_json({de, para, pronto.sha256, pronto.tamanho}));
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
      auto tamanho = fontes.tamanho_vivo(velho.sha256);
      if (!tamanho || *tamanho != velho.tamanho) continue;
      lista.push_back(atualizacao::remendo_para_json(velho));
      feitos.insert({velho.de, velho.para});
    }
  }
  return lista;
}

}  // namespace orvan::publicar
