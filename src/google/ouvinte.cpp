#include "google/ouvinte.hpp"

#include <thread>

#include "google/pedido_do_navegador.hpp"
#include "registro/registro.hpp"

namespace orvan::google {

namespace {

// The request line of one connection, or nothing (logged when unreadable).
std::optional<std::string> ler_linha(plataforma::Conexao& conexao) {
  LeitorDaLinha leitor;
  char pedaco[1024];
  for (;;) {
    auto n = conexao.receber(pedaco, sizeof pedaco);
    LeitorDaLinha::Estado estado =
        n && *n > 0 ? leitor.acrescentar(std::string_view(pedaco, *n)) : LeitorDaLinha::Estado::Longa;
    if (estado == LeitorDaLinha::Estado::Falta) continue;
    if (estado == LeitorDaLinha::Estado::Longa) {
      // Too long, closed by the peer, or a receive error (the read limit included).
      registrar("[google] pedido do navegador ilegivel");
      return std::nullopt;
    }
    if (!utf8_valido(leitor.linha())) return std::nullopt;
    return std::string(leitor.linha());
  }
}

}  // namespace

std::optional<std::string> ouvir_a_volta(plataforma::OuvinteLocal ouvinte, const Escuta& e,
                                         const Tentativas& tentativas, const PrazosDoGoogle& prazos) {
  if (auto modo = ouvinte.nao_bloqueante(); !modo) {
    registrar("[google] loopback sem modo nao-bloqueante: " + modo.erro());
    return std::nullopt;
  }
  auto cancelada = [&] {
    if (!tentativas.cancelada(e.numero)) return false;
    registrar("[google] entrada cancelada na tela");
    return true;
  };
  if (cancelada()) return std::nullopt;

  for (;;) {
    if (plataforma::agora_monotonico() >= e.prazo) {
      registrar("[google] a volta do navegador nao chegou no prazo");
      return std::nullopt;
    }
    auto aceita = ouvinte.aceitar();
    if (!aceita) {
      registrar("[google] o ouvinte do loopback caiu: " + aceita.erro());
      return std::nullopt;
    }
    if (!*aceita) {
      std::this_thread::sleep_for(prazos.intervalo);
      if (cancelada()) return std::nullopt;
      continue;
    }

    std::optional<Volta> volta;
    {
      plataforma::Conexao conexao = std::move(**aceita);
      (void)conexao.bloqueante_com_limite(prazos.limite_de_leitura);
      auto linha = ler_linha(conexao);
      (void)conexao.enviar_tudo(e.resposta);
      if (linha) volta = ler_volta(*linha);
    }  // the connection closes before the decision

    const bool deste_estado = volta && volta->state && *volta->state == e.estado;
    if (deste_estado && volta->erro) {
      registrar("[google] o navegador voltou sem codigo");
      return std::nullopt;
    }
    if (deste_estado && volta->code) return std::move(volta->code);
    registrar("[google] conexao que nao e a volta desta entrada: respondida e ignorada");
    if (cancelada()) return std::nullopt;
  }
}

}  // namespace orvan::google
