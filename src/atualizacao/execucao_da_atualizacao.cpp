/*
 * Carries one update from start to final state under the lock in EstadoDaAtualizacao. verificar
 * obtains a manifest, either the stored one when the published hint matches it or a freshly
 * downloaded and signature-checked one. atualizar_jogo then lets the launcher update itself,
 * compares the installed game's digest with the manifest's and fetches a new executable when they
 * differ. Its exits pass through the final lambda, which keeps the log, the measured-digest record
 * and the message to the receiver in step.
 */
#include "atualizacao/execucao_da_atualizacao.hpp"

#include "atualizacao/arquivos_publicados.hpp"
#include "atualizacao/autoatualizacao.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/pecas_da_troca.hpp"
#include "atualizacao/verificado.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/curl_tardio.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace fs = std::filesystem;

namespace {

// Why nothing could be verified; `formato` marks a manifest too new for this
// launcher; `registrado`, a refusal that has already written its own line.
struct SemVerificar {
  std::string texto;
  bool formato = false;
  bool registrado = false;
};

bool arquivo_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::string oito(const std::string& s) { return s.substr(0, 8); }

// Fills contexto and cliente as well as answering. The contexto keeps a plain pointer to the
// client, so the caller's unique_ptr has to live as long as the contexto is used.
Resultado<ManifestoVerificado, SemVerificar> verificar(const AmbienteDaAtualizacao& ambiente,
                                                       ContextoDaAtualizacao& contexto,
                                                       std::unique_ptr<ClienteDeAtualizacao>& cliente) {
  auto falhou = [](std::string texto, bool formato = false) { return erro(SemVerificar{std::move(texto), formato}); };
  auto criado = ClienteDeAtualizacao::criar(ambiente.prazos);
  if (!criado) return falhou(plataforma::com_a_falha_da_curl("nao foi possivel montar o cliente HTTP"));
  cliente = std::move(*criado);
  auto base = base_da_atualizacao(ambiente.endereco);
  if (!base) return falhou(base.erro());
  contexto.cliente = cliente.get();
  contexto.base = *base;

  std::optional<Verificado> guardado;
  if (ambiente.pasta_dos_dados) guardado = ler_verificado(*ambiente.pasta_dos_dados);

  auto dica = buscar_arquivo_pequeno(contexto, kVersaoJson);
  if (!dica) {
    // When the server cannot be reached the manifest fetches would be pointless, so the run gives
    // up here; other hint failures only cost the shortcut.
    if (dica.erro().inalcancavel) return falhou(dica.erro().texto);
    registrar("[atualizacao] " + dica.erro().texto + "; indo pelo manifesto");
  } else if (auto sha = ler_dica(*dica); !sha) {
    registrar("[atualizacao] versao.json ilegivel; indo pelo manifesto");
  } else if (guardado && *sha == guardado->manifesto_sha256) {
    registrar("[atualizacao] versao " + guardado->versao + ": manifesto igual ao ultimo verificado, nao desce");
    return para_manifesto(*guardado);
  }

  // At most two rounds. Only a bad signature earns the second, since manifest and signature are
  // separate files and may be caught mid-publication; both are fetched again. Other errors return
  // at once.
  for (int tentativa = 1;; ++tentativa) {
    if (tentativa == 2) {
      registrar(std::string("[atualizacao] ") + kAssinaturaInvalida +
                "; o par pode estar no meio de uma publicacao, de novo em " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ambiente.pausa_do_par).count()) + " s");
      ambiente.esperar(ambiente.pausa_do_par);
    }
    auto manifesto = buscar_arquivo_pequeno(contexto, kManifestoJson);
    if (!manifesto) return falhou(manifesto.erro().texto);
    auto assinatura = buscar_arquivo_pequeno(contexto, kManifestoSig);
    if (!assinatura) return falhou(assinatura.erro().texto);
    auto lido = verificar_e_ler_manifesto(contexto.chave_publica, *assinatura, std::move(*manifesto));
    if (lido) {
      // A replayed older publication verifies as well as it did then.
      if (guardado) {
        // Runs before the record is written, so a refused manifest never replaces the stored one
        // it was compared with.
        if (auto recusa = recusa_por_serie(*guardado, *lido)) {
          registrar("[atualizacao] " + *recusa);
          return erro(SemVerificar{std::move(*recusa), false, true});
        }
      }
      if (ambiente.pasta_dos_dados) {
        if (!gravar_verificado(*ambiente.pasta_dos_dados, montar_verificado(*lido)))
          registrar("[atualizacao] nao guardei o manifesto verificado; a proxima abertura o baixa de novo");
      }
      return std::move(*lido);
    }
    const ErroDoManifesto& e = lido.erro();
    if (std::holds_alternative<ErroDeAssinatura>(e)) {
      if (tentativa < 2) continue;
      return falhou(kAssinaturaInvalida);
    }
    if (auto* f = std::get_if<FormatoDesconhecido>(&e)) {
      registrar("[atualizacao] manifesto de formato " + std::to_string(f->formato) +
                ", este launcher le o 1: nada trocado");
      return falhou(texto_do_erro(e), true);
    }
    return falhou(texto_do_erro(e));
  }
}

}  // namespace

Faixa atualizar_jogo(const AmbienteDaAtualizacao& ambiente, EstadoDaAtualizacao& estado, const Enviar& enviar) {
  // Tries first only to learn whether it must wait, so the hook fires just when the lock is
  // already held.
  std::unique_lock trava(estado.trava, std::try_to_lock);
  if (!trava.owns_lock()) {
    if (estado.ao_esperar_a_vez) estado.ao_esperar_a_vez();
    trava.lock();
  }

  // The record is replaced before the message leaves, so whoever reacts to the final state already
  // finds the matching digest. Passing nullopt clears what an earlier run measured.
  auto final = [&](Faixa faixa, std::optional<std::string> medido) {
    registrar("[atualizacao] faixa: " + forma_de_registro(faixa));
    if (estado.exe_medido) estado.exe_medido->substituir(std::move(medido));
    enviar(para_json(faixa));
    return faixa;
  };

  if (ambiente.pasta_do_launcher.empty()) {
    registrar("[atualizacao] nao descobri a pasta do launcher");
    return final(Falha{Motivo::SemJogo, false}, std::nullopt);
  }
  const fs::path jogo = ambiente.pasta_do_launcher / kNomeDoJogo;
  if (!jogo.has_parent_path()) {
    registrar("[atualizacao] o caminho do jogo nao tem pasta: " + jogo.string());
    return final(Falha{Motivo::Pasta, false}, std::nullopt);
  }
  const std::optional<fs::path>& proprio = ambiente.exe_do_launcher;

  // With sem_troca the list stays empty, so neither executable is named to the clean-up.
  std::vector<fs::path> alvos;
  if (!ambiente.sem_troca) {
    alvos.push_back(jogo);
    if (proprio) alvos.push_back(*proprio);
  }
  limpar_sobras(alvos);

  const bool instalado = arquivo_regular(jogo);
  enviar(para_json(Verificando{}));

  ContextoDaAtualizacao contexto;
  contexto.chave_publica = ambiente.chave_publica;
  contexto.pausas_do_download = ambiente.pausas_do_download;
  contexto.esperar = ambiente.esperar;
  std::unique_ptr<ClienteDeAtualizacao> cliente;
  auto verificado = verificar(ambiente, contexto, cliente);

  auto medir_local = [&]() { return sha256_do_arquivo(jogo); };

  if (!verificado) {
    const SemVerificar& sv = verificado.erro();
    if (!sv.formato && !sv.registrado) registrar("[atualizacao] sem verificacao: " + sv.texto);
    // Without a manifest or a game the run ends here; an installed game goes on to be measured, so
    // that its digest is recorded even when offline.
    if (!instalado)
      return final(Falha{sv.formato ? Motivo::LauncherDesatualizado : Motivo::SemJogo, false}, std::nullopt);
    auto medido = medir_local();
    if (!medido) {
      registrar("[atualizacao] nao li o exe local: " + medido.erro());
      return final(Falha{Motivo::Pasta, true}, std::nullopt);
    }
    if (sv.formato) return final(Falha{Motivo::LauncherDesatualizado, true}, *medido);
    return final(SemVerificacao{}, *medido);
  }
  const ManifestoVerificado& manifesto = *verificado;

  if (autoatualizar(ambiente, contexto, manifesto.launcher, manifesto.remendos, enviar)) {
    // The self-update took over, so the game is left alone and its record emptied. Bytes and total
    // are both the launcher's size, which reads as finished; the dereference relies on a true
    // answer implying that manifesto.launcher is present.
    const uint64_t t = manifesto.launcher->tamanho;
    return final(AtualizandoLauncher{t, t}, std::nullopt);
  }

  std::optional<std::string> local;
  if (instalado) {
    auto medido = medir_local();
    if (!medido) {
      registrar("[atualizacao] nao li o exe local: " + medido.erro());
      return final(Falha{Motivo::Pasta, true}, std::nullopt);
    }
    local = *medido;
  }
  const Exe& exe = manifesto.exe;
  // An absent game leaves local empty and falls through towards the download; equal digests end
  // the run without one.
  if (local && *local == exe.sha256) {
    if (!ambiente.sem_troca) podar_parciais(jogo, {});
    registrar("[atualizacao] versao " + manifesto.versao + " (" + oito(exe.sha256) + "): exe local confere");
    return final(Atualizado{manifesto.versao}, local);
  }
  const std::string texto_local = local ? oito(*local) : "ausente";
  // Still records the local digest, so a run that may not replace files leaves the game measured
  // though outdated.
  if (ambiente.sem_troca) {
    registrar("[atualizacao] versao " + manifesto.versao + " (" + oito(exe.sha256) + "): exe local difere (" +
              texto_local + "); desenvolvimento ou fora do Windows, nao troco");
    return final(Desatualizado{manifesto.versao}, local);
  }
  registrar("[atualizacao] versao " + manifesto.versao + " (" + oito(exe.sha256) + "): exe local " + texto_local +
            "; baixando " + std::to_string(exe.tamanho) + " bytes");

  auto progresso = [&](uint64_t bytes, uint64_t total) { enviar(para_json(Baixando{bytes, total})); };
  std::optional<Remendo> remendo;
  // A patch is looked up by the digests it leads from and to, so without a measured local file
  // there is none to look for.
  if (local) remendo = remendo_entre(manifesto.remendos, *local, exe.sha256);
  Feito<FalhaDoBaixarETrocar> trocado =
      baixar_e_trocar(contexto, exe, jogo, ModoDeTroca::substituir, progresso, remendo);
  if (!trocado) {
    // On failure the record keeps the digest measured before the attempt, or none if the game was
    // absent. The Troca case logs nothing here and passes on the motive it was given.
    const FalhaDoBaixarETrocar& f = trocado.erro();
    switch (f.etapa) {
      case FalhaDoBaixarETrocar::Etapa::Criacao:
        registrar("[atualizacao] nao criei o .tmp ao lado do jogo: " + f.texto);
        return final(Falha{Motivo::Pasta, instalado}, local);
      case FalhaDoBaixarETrocar::Etapa::Download:
        registrar("[atualizacao] download falhou: " + f.texto);
        return final(Falha{Motivo::Download, instalado}, local);
      case FalhaDoBaixarETrocar::Etapa::Troca:
        return final(Falha{f.motivo, instalado}, local);
    }
  }
  registrar("[atualizacao] versao " + manifesto.versao + " (" + oito(exe.sha256) + ") instalada");
  // Records the published digest without hashing the installed file again, relying on
  // baixar_e_trocar to succeed only with a matching file.
  return final(Atualizado{manifesto.versao}, exe.sha256);
}

}  // namespace orvan::atualizacao
