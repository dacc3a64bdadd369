/*
 * Hands a started game to a detached thread that waits for its exit, clears the flag, and then
 * tells the page. If the thread cannot start, the same clearing and notice happen on the caller's
 * thread, with no exit code.
 */
#include "jogo/vigia.hpp"

#include <exception>
#include <memory>
#include <thread>

#include "plataforma/fios.hpp"
#include "registro/registro.hpp"

namespace orvan::jogo {

Feito<> fio_solto(std::function<void()> corpo) {
  try {
    plataforma::novo_fio(std::move(corpo)).detach();
    return feito;
  } catch (const std::exception& e) {
    return erro(std::string(e.what()));
  }
}

Json carga_do_fim(std::optional<int32_t> codigo) {
  Json carga = Json::object();
  carga["codigo"] = codigo ? Json(*codigo) : Json(nullptr);
  return carga;
}

namespace {

void avisar_o_fim(std::optional<int32_t> codigo, const Emissor& emitir) {
  if (auto entregue = emitir("jogo-fechou", carga_do_fim(codigo)); !entregue)
    registrar("[jogo] a janela nao recebeu o aviso de fim: " + entregue.erro());
}

void acabou(std::optional<int32_t> codigo, const Emissor& emitir, std::atomic<bool>& aberto) {
  // Cleared before the event: a page that reacts to it may play again at once.
  aberto.store(false);
  // Zero is a normal end and leaves no line.
  if (!codigo || *codigo != 0)
    registrar("[jogo] fechou com codigo " + (codigo ? "Some(" + std::to_string(*codigo) + ")" : std::string("None")));
  avisar_o_fim(codigo, emitir);
}

}  // namespace

void vigiar(plataforma::ProgramaIniciado programa, Emissor emitir, std::atomic<bool>& aberto,
            const IniciarFio& iniciar_fio) {
  // std::function needs a copyable closure; the shared pointer gives it one while the process
  // handle stays single. The flag is held by reference and must outlive the thread.
  auto dono = std::make_shared<plataforma::ProgramaIniciado>(std::move(programa));
  auto iniciado = iniciar_fio([dono, emitir, &aberto] {
    // Closed before the wait, since a game that reads its input to the end would otherwise not
    // finish.
    dono->fechar_entrada();
    auto codigo = dono->esperar();
    if (!codigo) registrar("[jogo] a espera pelo processo falhou: " + codigo.erro());
    acabou(codigo ? std::optional<int32_t>(*codigo) : std::nullopt, emitir, aberto);
  });
  if (!iniciado) {
    // Nothing would ever clear the flag: the game goes on unwatched.
    registrar("[jogo] a vigia do jogo nao subiu (" + iniciado.erro() + "); o fim do jogo nao sera visto");
    aberto.store(false);
    avisar_o_fim(std::nullopt, emitir);
  }
}

}  // namespace orvan::jogo
