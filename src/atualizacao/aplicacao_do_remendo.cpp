#include "atualizacao/aplicacao_do_remendo.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_d_stableOutBuffer: decode straight into the mapped file
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/mapeamento.hpp"
#include "plataforma/sha256.hpp"

namespace orvan::atualizacao {

namespace {

struct LiberarDCtx {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Every this many bytes of output, the pages already passed are handed back
// to the system, so the resident memory stays near a few times this size
// whatever the files' sizes.
constexpr uint64_t kSoltarACada = 8 * 1048576;
// The input handed to the decoder per call. One call decodes every block its
// input holds, and a block of a few bytes can copy 128 KiB from the old file:
// a small slice bounds what one call touches (here at most some 8 MiB).
constexpr size_t kFatiaDaEntrada = 512;

bool passou_do_tamanho(size_t codigo) {
  const ZSTD_ErrorCode e = ZSTD_getErrorCode(codigo);
  return e == ZSTD_error_dstSize_tooSmall || e == ZSTD_error_noForwardProgress_destFull;
}

}  // namespace

Resultado<std::string> aplicar_remendo(const std::filesystem::path& antigo, plataforma::Arquivo remendo,
                                       plataforma::Arquivo saida, uint64_t tamanho) {
  const std::string maior = "o resultado passa dos " + std::to_string(tamanho) + " bytes publicados";
  auto velho = plataforma::mapear_para_leitura(antigo);
  if (!velho) return erro("nao li o exe instalado: " + velho.erro());
  if (auto r = plataforma::reservar(saida, tamanho); !r) return erro("sem espaco para o resultado: " + r.erro());
  auto novo = plataforma::mapear_para_escrita(saida, tamanho);
  if (!novo) return erro(novo.erro());

  std::unique_ptr<ZSTD_DCtx, LiberarDCtx> dctx(ZSTD_createDCtx());
  if (!dctx) return erro("sem memoria para o zstd");
  size_t r = ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kJanelaMaximaDoRemendo);
  if (!ZSTD_isError(r)) r = ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_stableOutBuffer, 1);
  if (!ZSTD_isError(r) && velho->tamanho() > 0) r = ZSTD_DCtx_refPrefix(dctx.get(), velho->dados(), velho->tamanho());
  if (ZSTD_isError(r)) return erro(std::string("zstd: ") + ZSTD_getErrorName(r));

  if (auto p = plataforma::posicionar(remendo, 0); !p) return erro("nao li o remendo: " + p.erro());
  std::vector<char> entrada(ZSTD_DStreamInSize());
  ZSTD_outBuffer out{novo->dados_para_escrever(), static_cast<size_t>(tamanho), 0};
  plataforma::Sha256 sha;
  size_t resumido = 0;
  uint64_t soltar_em = kSoltarACada;
  bool fim_do_quadro = false;
  for (;;) {
    auto n = plataforma::ler(remendo, entrada.data(), entrada.size());
    if (!n) return erro("nao li o remendo: " + n.erro());
    if (*n == 0) break;
    ZSTD_inBuffer in{entrada.data(), 0, 0};
    while (in.pos < *n) {
      in.size = std::min(*n, in.pos + kFatiaDaEntrada);
      // One frame only: a second one would be decoded without the reference.
      if (fim_do_quadro) return erro("dados depois do quadro do remendo");
      const size_t antes_in = in.pos, antes_out = out.pos;
      r = ZSTD_decompressStream(dctx.get(), &out, &in);
      if (ZSTD_isError(r)) {
        if (passou_do_tamanho(r)) return erro(maior);
        return erro(std::string("remendo corrompido: ") + ZSTD_getErrorName(r));
      }
      sha.acrescentar(novo->dados() + resumido, out.pos - resumido);
      resumido = out.pos;
      fim_do_quadro = r == 0;
      if (!fim_do_quadro && in.pos == antes_in && out.pos == antes_out)
        return erro(out.pos == out.size ? maior : "remendo que nao avanca");
      if (out.pos >= soltar_em) {
        velho->soltar(0, velho->tamanho());
        novo->soltar(0, out.pos);
        soltar_em = out.pos + kSoltarACada;
      }
    }
  }
  if (!fim_do_quadro) return erro("remendo truncado");
  if (out.pos != tamanho)
    return erro("o resultado tem " + std::to_string(out.pos) + " de " + std::to_string(tamanho) + " bytes");
  if (auto g = novo->gravar(); !g) return erro(g.erro());
  auto digest = sha.concluir();
  if (!digest) return erro(digest.erro());
  return em_hexadecimal(digest->data(), digest->size());
}

}  // namespace orvan::atualizacao
