#include "atualizacao/pecas_da_troca.hpp"

#include "atualizacao/download_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace {

Feito<FalhaDoBaixarETrocar> baixar_e_trocar_sem_guarda(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                                       const std::filesystem::path& alvo, ModoDeTroca modo,
                                                       const Progresso& progresso) {
  using Etapa = FalhaDoBaixarETrocar::Etapa;
  podar_parciais(alvo, exe.sha256);
  for (bool inteiro = false;; inteiro = true) {
    auto parcial = abrir_parcial(alvo, exe.sha256, exe.tamanho);
    if (!parcial) return erro(FalhaDoBaixarETrocar{Etapa::Criacao, parcial.erro(), Motivo::Pasta});
    const uint64_t ja = parcial->ja_baixado;
    if (ja > 0)
      registrar("[atualizacao] retomando o download de outra abertura a partir de " + std::to_string(ja) + " bytes");
    RitmoDoDownload ritmo;
    ritmo.pausas = contexto.pausas_do_download;
    ritmo.esperar = contexto.esperar;
    auto baixado = baixar_exe(*contexto.cliente, contexto.base, exe.sha256, exe.tamanho, parcial->temporario, progresso,
                              ritmo, ja);
    if (!baixado) {
      // What arrived stays under the digest's name: the next launch resumes it,
      // and the digest check before the swap is what proves it.
      parcial->temporario.fechar();
      return erro(FalhaDoBaixarETrocar{Etapa::Download, baixado.erro(), Motivo::Download});
    }
    auto trocado = trocar(std::move(parcial->temporario), exe.sha256, alvo, modo);
    if (!trocado) {
      // A kept file damaged on the disk costs one whole download, never more.
      if (trocado.erro() == FalhaDaTroca::download && ja > 0 && !inteiro) {
        registrar("[atualizacao] o download retomado nao e o do manifesto; baixando inteiro");
        continue;
      }
      Motivo m = trocado.erro() == FalhaDaTroca::jogo_aberto ? Motivo::JogoAberto
                 : trocado.erro() == FalhaDaTroca::download  ? Motivo::Download
                                                             : Motivo::Pasta;
      return erro(FalhaDoBaixarETrocar{Etapa::Troca, "", m});
    }
    return feito;
  }
}

}  // namespace

Feito<FalhaDoBaixarETrocar> baixar_e_trocar(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                            const std::filesystem::path& alvo, ModoDeTroca modo,
                                            const Progresso& progresso) {
  try {
    return baixar_e_trocar_sem_guarda(contexto, exe, alvo, modo, progresso);
  } catch (...) {
    // The swap's worker ended abnormally: the old file is kept, or restored by
    // the next clean-up.
    return erro(FalhaDoBaixarETrocar{FalhaDoBaixarETrocar::Etapa::Troca, "", Motivo::Pasta});
  }
}

}  // namespace orvan::atualizacao
