/*
 * Registers the atualizar_jogo command, which gathers the launcher's settings, paths and platform
 * functions into an AmbienteDaAtualizacao and runs one update with it. Progress goes out through
 * the caller's channel while the run lasts, and the final state is also the command's reply. Calls
 * share one EstadoDaAtualizacao, whose lock makes runs queue and which points at the process-wide
 * digest record.
 */
#include "atualizacao/comandos_da_atualizacao.hpp"

#include <future>
#include <memory>
#include <thread>

#include "atualizacao/execucao_da_atualizacao.hpp"
#include "atualizacao/verificado.hpp"
#include "plataforma/fios.hpp"
#include "plataforma/processos.hpp"

namespace orvan {

namespace atualizacao {

// A function-local static is built once, on first use, even when threads race for it.
ExeMedido& exe_medido_do_processo() {
  static ExeMedido registro;
  return registro;
}

}  // namespace atualizacao

namespace {

// Ends the process after the calls in flight have answered (the update run's
// own answer among them), or after a short wait when some call never ends.
void encerrar_sem_o_casco(Execucao& execucao) {
  // Waiting on the calling thread would hold back its own answer, which is one of those awaited.
  plataforma::novo_fio([&execucao] {
    // Shared ownership keeps the promise alive when the wait times out before the inner thread
    // sets it.
    auto quieto = std::make_shared<std::promise<void>>();
    auto pronto = quieto->get_future();
    plataforma::novo_fio([&execucao, quieto] {
      execucao.esperar_todas();
      quieto->set_value();
    }).detach();
    pronto.wait_for(std::chrono::seconds(5));
    plataforma::encerrar_processo(0);
  }).detach();
}

}  // namespace

void registrar_comandos_da_atualizacao(Nucleo& nucleo) {
  auto estado = std::make_shared<atualizacao::EstadoDaAtualizacao>();
  estado->exe_medido = &atualizacao::exe_medido_do_processo();
  nucleo.comandos.registrar("atualizar_jogo", [&nucleo, estado](const Argumentos& args) {
    auto canal = args.canal("canal");
    if (!canal) return Resposta::do_casco(canal.erro());
    atualizacao::AmbienteDaAtualizacao ambiente;
    ambiente.endereco = nucleo.definicoes.atualizacao;
    ambiente.chave_publica = nucleo.definicoes.chave_publica;
    ambiente.sem_troca = nucleo.definicoes.sem_troca;
    ambiente.pasta_do_launcher = nucleo.pasta_do_launcher.value_or(std::filesystem::path());  // empty: unknown
    ambiente.exe_do_launcher = nucleo.exe_do_launcher;
    ambiente.pasta_dos_dados = atualizacao::pasta_dos_dados_locais();
    ambiente.esperar = [](std::chrono::milliseconds pausa) { std::this_thread::sleep_for(pausa); };
    ambiente.iniciar = plataforma::iniciar_solto;
    ambiente.id_do_processo = plataforma::id_do_processo();
    Casco* casco = &args.casco();
    ambiente.encerrar = [casco, &nucleo] {
      if (!casco->encerrar(0)) encerrar_sem_o_casco(nucleo.execucao);
    };
    const Canal c = *canal;
    auto faixa = atualizacao::atualizar_jogo(ambiente, *estado, [&c](const Json& m) { c.enviar(m); });
    return Resposta::ok(atualizacao::para_json(faixa));
  });
}

}  // namespace orvan
