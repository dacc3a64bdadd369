#include "atualizacao/pecas_da_troca.hpp"

#include "atualizacao/download_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::atualizacao {

namespace {

Feito<FalhaDoBaixarETrocar> baixar_e_trocar_sem_guarda(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                                       const std::filesystem::path& alvo, ModoDeTroca modo,
                                                       const Progresso& progresso) {
  using Etapa = FalhaDoBaixarETrocar::Etapa;
  auto temporario = criar_temporario(alvo);
  if (!temporario) return erro(FalhaDoBaixarETrocar{Etapa::Criacao, temporario.erro(), Motivo::Pasta});
  RitmoDoDownload ritmo;
  ritmo.pausas = contexto.pausas_do_download;
  ritmo.esperar = contexto.esperar;
  auto baixado = baixar_exe(*contexto.cliente, contexto.base, exe.sha256, exe.tamanho, *temporario, progresso, ritmo);
  if (!baixado) {
    temporario->descartar();
    return erro(FalhaDoBaixarETrocar{Etapa::Download, baixado.erro(), Motivo::Download});
  }
  auto trocado = trocar(std::move(*temporario), exe.sha256, alvo, modo);
  if (!trocado) {
    Motivo m = trocado.erro() == FalhaDaTroca::jogo_aberto ? Motivo::JogoAberto
               : trocado.erro() == FalhaDaTroca::download  ? Motivo::Download
                                                           : Motivo::Pasta;
    return erro(FalhaDoBaixarETrocar{Etapa::Troca, "", m});
  }
  return feito;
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
