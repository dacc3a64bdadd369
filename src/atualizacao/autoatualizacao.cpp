/*
 * Replaces the running launcher when its SHA-256 differs from the published one, then starts the
 * new one and ends this process. Digests are compared first, then the download and swap run with
 * progress messages, and only a successful start leads to the shutdown. Every other outcome
 * returns false and leaves this process running.
 */
#include "atualizacao/autoatualizacao.hpp"

#include "atualizacao/pecas_da_troca.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

bool autoatualizar(const AmbienteDaAtualizacao& ambiente, const ContextoDaAtualizacao& contexto,
                   const std::optional<Exe>& launcher, const std::vector<Remendo>& remendos, const Enviar& enviar) {
  // Measured only when a replacement is possible. A read failure is logged and leaves this empty,
  // which later stops the replacement but not the run.
  std::optional<std::string> proprio;
  if (launcher && ambiente.exe_do_launcher && !ambiente.sem_troca) {
    auto medido = sha256_do_arquivo(*ambiente.exe_do_launcher);
    if (medido)
      proprio = *medido;
    else
      registrar("[atualizacao] nao li o proprio launcher: " + medido.erro());
  }
  // A download kept for a launcher that is no longer wanted.
  auto podar = [&] {
    if (ambiente.exe_do_launcher && !ambiente.sem_troca) podar_parciais(*ambiente.exe_do_launcher, {});
  };
  if (!launcher) {
    podar();
    return false;
  }
  if (ambiente.sem_troca) {
    registrar("[atualizacao] launcher de desenvolvimento ou fora do Windows: nao se troca");
    return false;
  }
  if (!proprio) {
    registrar("[atualizacao] sem o sha do proprio launcher: nao se troca");
    return false;
  }
  // The digest decides, not the version: any different published file is installed, even one with
  // a lower version number.
  if (*proprio == launcher->sha256) {
    podar();
    registrar("[atualizacao] launcher confere com o publicado");
    return false;
  }
  const std::string curto = launcher->sha256.substr(0, 8);
  registrar("[atualizacao] launcher publicado " + launcher->versao + " (" + curto + ") difere deste; baixando " +
            std::to_string(launcher->tamanho) + " bytes");

  // Progress messages announce a launcher update, so each later failure must send this one to
  // return the receiver to the checking state.
  auto voltar_a_verificar = [&] { enviar(para_json(Verificando{})); };
  auto progresso = [&](uint64_t bytes, uint64_t total) { enviar(para_json(AtualizandoLauncher{bytes, total})); };
  // The patch is looked up by the pair of digests, this launcher's own and the published one,
  // since a patch decodes only against the exact file it was made from.
  Feito<FalhaDoBaixarETrocar> trocado =
      baixar_e_trocar(contexto, *launcher, *ambiente.exe_do_launcher, ModoDeTroca::afastar, progresso,
                      remendo_entre(remendos, *proprio, launcher->sha256));
  if (!trocado) {
    const FalhaDoBaixarETrocar& f = trocado.erro();
    switch (f.etapa) {
      case FalhaDoBaixarETrocar::Etapa::Criacao:
        registrar("[atualizacao] launcher: nao criei o .tmp (" + f.texto + "); segue este");
        break;
      case FalhaDoBaixarETrocar::Etapa::Download:
        registrar("[atualizacao] launcher: download falhou (" + f.texto + "); segue este");
        break;
      case FalhaDoBaixarETrocar::Etapa::Troca:
        registrar("[atualizacao] launcher nao trocado; segue este");
        break;
    }
    voltar_a_verificar();
    return false;
  }
  registrar("[atualizacao] launcher " + launcher->versao + " (" + curto + ") instalado");

  // The swap has already put the new file at this same path, so starting it runs the new launcher.
  // It is given this process's id.
  auto iniciado =
      ambiente.iniciar({ambiente.exe_do_launcher->string(), "--depois-de", std::to_string(ambiente.id_do_processo)});
  if (!iniciado) {
    registrar("[atualizacao] o launcher novo esta no lugar e nao abriu (" + iniciado.erro() +
              "); este segue ate fechar");
    voltar_a_verificar();
    return false;
  }
  registrar("[atualizacao] launcher novo aberto; este encerra");
  // Reached only once the new launcher has started; ending earlier would leave the user with none
  // running if the start failed.
  ambiente.encerrar();
  return true;
}

}  // namespace orvan::atualizacao
