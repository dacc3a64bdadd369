#include "atualizacao/pecas_da_troca.hpp"

#include "atualizacao/aplicacao_do_remendo.hpp"
#include "atualizacao/download_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace {

using Etapa = FalhaDoBaixarETrocar::Etapa;

RitmoDoDownload ritmo_de(const ContextoDaAtualizacao& contexto) {
  RitmoDoDownload ritmo;
  ritmo.pausas = contexto.pausas_do_download;
  ritmo.esperar = contexto.esperar;
  return ritmo;
}

Motivo motivo_da_troca(FalhaDaTroca f) {
  return f == FalhaDaTroca::jogo_aberto ? Motivo::JogoAberto
         : f == FalhaDaTroca::download  ? Motivo::Download
                                        : Motivo::Pasta;
}

void registrar_retomada(uint64_t ja) {
  if (ja > 0)
    registrar("[atualizacao] retomando o download de outra abertura a partir de " + std::to_string(ja) + " bytes");
}

// How the patch ended when it did not put the new file in place: `desistir`
// holds a failed swap (the whole download would meet it too); otherwise the
// run goes on with the whole download, its one line written.
struct SemRemendo {
  std::optional<FalhaDoBaixarETrocar> desistir;
};

Feito<SemRemendo> por_remendo(const ContextoDaAtualizacao& contexto, const Exe& exe, const Remendo& remendo,
                              const std::filesystem::path& alvo, ModoDeTroca modo, const Progresso& progresso) {
  auto recorrer = [](const std::string& texto) {
    registrar("[atualizacao] remendo " + texto + "; baixando o exe inteiro");
    return erro(SemRemendo{});
  };
  auto parcial = abrir_parcial(alvo, remendo.sha256, remendo.tamanho);
  if (!parcial) return recorrer("sem .tmp (" + parcial.erro() + ")");
  registrar_retomada(parcial->ja_baixado);
  Temporario& baixado = parcial->temporario;
  auto d = baixar_exe(*contexto.cliente, contexto.base, remendo.sha256, remendo.tamanho, baixado, progresso,
                      ritmo_de(contexto), parcial->ja_baixado);
  if (!d) {
    // Kept for the next launch, as a whole download would be; an empty one is no use.
    auto t = plataforma::tamanho_do_aberto(baixado.arquivo());
    if (t && *t > 0)
      baixado.fechar();
    else
      baixado.descartar();
    return recorrer("nao baixou (" + d.erro() + ")");
  }
  // Not a byte of it is used before it proves to be the signed one.
  if (auto p = plataforma::posicionar(baixado.arquivo(), 0); !p) return recorrer("ilegivel (" + p.erro() + ")");
  auto sha = sha256_do_aberto(baixado.arquivo());
  if (!sha) return recorrer("ilegivel (" + sha.erro() + ")");
  if (*sha != remendo.sha256)
    return recorrer("baixado nao e o do manifesto (" + sha->substr(0, 8) + " vs " + remendo.sha256.substr(0, 8) + ")");

  auto saida = criar_temporario(alvo);
  if (!saida) return recorrer("sem .tmp para o resultado (" + saida.erro() + ")");
  auto aplicado = aplicar_remendo(alvo, baixado.arquivo(), saida->arquivo(), exe.tamanho);
  baixado.descartar();
  if (!aplicado) return recorrer("nao aplicado (" + aplicado.erro() + ")");
  if (*aplicado != exe.sha256)
    return recorrer("deu outro exe (" + aplicado->substr(0, 8) + " vs " + exe.sha256.substr(0, 8) + ")");
  if (auto f = plataforma::descarregar(saida->arquivo()); !f) return recorrer("nao gravado (" + f.erro() + ")");
  auto trocado = trocar(std::move(*saida), exe.sha256, alvo, modo);
  if (!trocado) {
    if (trocado.erro() == FalhaDaTroca::download) return recorrer("nao conferiu depois de gravado");
    return erro(SemRemendo{FalhaDoBaixarETrocar{Etapa::Troca, "", motivo_da_troca(trocado.erro())}});
  }
  registrar("[atualizacao] remendo aplicado: " + std::to_string(remendo.tamanho) + " bytes baixados em vez de " +
            std::to_string(exe.tamanho));
  return feito;
}

Feito<FalhaDoBaixarETrocar> baixar_e_trocar_sem_guarda(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                                       const std::filesystem::path& alvo, ModoDeTroca modo,
                                                       const Progresso& progresso,
                                                       const std::optional<Remendo>& remendo) {
  std::vector<std::string_view> manter{exe.sha256};
  if (remendo) manter.push_back(remendo->sha256);
  podar_parciais(alvo, manter);
  if (remendo) {
    auto r = por_remendo(contexto, exe, *remendo, alvo, modo, progresso);
    if (r) return feito;
    if (r.erro().desistir) return erro(std::move(*r.erro().desistir));
  }
  for (bool inteiro = false;; inteiro = true) {
    auto parcial = abrir_parcial(alvo, exe.sha256, exe.tamanho);
    if (!parcial) return erro(FalhaDoBaixarETrocar{Etapa::Criacao, parcial.erro(), Motivo::Pasta});
    const uint64_t ja = parcial->ja_baixado;
    registrar_retomada(ja);
    auto baixado = baixar_exe(*contexto.cliente, contexto.base, exe.sha256, exe.tamanho, parcial->temporario, progresso,
                              ritmo_de(contexto), ja);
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
      return erro(FalhaDoBaixarETrocar{Etapa::Troca, "", motivo_da_troca(trocado.erro())});
    }
    return feito;
  }
}

}  // namespace

Feito<FalhaDoBaixarETrocar> baixar_e_trocar(const ContextoDaAtualizacao& contexto, const Exe& exe,
                                            const std::filesystem::path& alvo, ModoDeTroca modo,
                                            const Progresso& progresso, const std::optional<Remendo>& remendo) {
  try {
    return baixar_e_trocar_sem_guarda(contexto, exe, alvo, modo, progresso, remendo);
  } catch (...) {
    // The swap's worker ended abnormally: the old file is kept, or restored by
    // the next clean-up.
    return erro(FalhaDoBaixarETrocar{FalhaDoBaixarETrocar::Etapa::Troca, "", Motivo::Pasta});
  }
}

}  // namespace orvan::atualizacao
