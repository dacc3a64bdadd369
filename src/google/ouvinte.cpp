#include "google/ouvinte.hpp"

#include <algorithm>
#include <vector>

#include "google/linha_resumida.hpp"
#include "google/pedido_do_navegador.hpp"
#include "registro/registro.hpp"

namespace orvan::google {

namespace {

using plataforma::Instante;

constexpr const char* kCancelada = "[google] entrada cancelada na tela";

// A connection whose request line is still coming.
struct Leitura {
  plataforma::Conexao conexao;
  Instante limite;  // its whole line is due by then
  LeitorDaLinha leitor;
  bool acabou = false;  // answered and closed
};

// How the wait ended: the code, or nothing and the line that says why.
struct Fim {
  std::optional<std::string> codigo;
  std::string linha;
};

enum class Leu { Falta, Linha, Ilegivel };

// What the browser sent behind its request line (its headers) and is already
// here: closed unread, it turns the close into a reset, which Windows lets
// overtake the page still in the browser's buffer. Bounded, never waits.
void descartar_o_que_chegou(plataforma::Conexao& conexao) {
  char resto[4096];
  for (size_t total = 0; total < 64 * 1024;) {
    auto n = conexao.receber(resto, sizeof resto);
    if (!n || !*n || **n == 0) return;
    total += **n;
  }
}

// One receive of what waits on the connection.
Leu ler(Leitura& l) {
  char pedaco[1024];
  auto n = l.conexao.receber(pedaco, sizeof pedaco);
  if (n && !*n) return Leu::Falta;  // nothing waited after all
  // The peer's close and a receive error leave the line unreadable too.
  switch (n && **n > 0 ? l.leitor.acrescentar(std::string_view(pedaco, **n)) : LeitorDaLinha::Estado::Longa) {
    case LeitorDaLinha::Estado::Falta:
      return Leu::Falta;
    case LeitorDaLinha::Estado::Linha:
      return Leu::Linha;
    case LeitorDaLinha::Estado::Longa:
      break;
  }
  return Leu::Ilegivel;
}

// The wait itself: the connections being read, side by side, and the lines
// a flood of them would repeat.
class Espera {
 public:
  Espera(plataforma::OuvinteLocal& ouvinte, const Escuta& e, const Tentativas& tentativas, const PrazosDoGoogle& prazos)
      : ouvinte_(ouvinte),
        e_(e),
        tentativas_(tentativas),
        prazos_(prazos),
        ilegiveis_("[google] pedido do navegador ilegivel", prazos.resumo),
        ignoradas_("[google] conexao que nao e a volta desta entrada: respondida e ignorada", prazos.resumo) {}

  Fim esperar() {
    for (;;) {
      const Instante agora = plataforma::agora_monotonico();
      ilegiveis_.escrever_vencidas(agora);
      ignoradas_.escrever_vencidas(agora);
      if (agora >= e_.prazo) return Fim{std::nullopt, "[google] a volta do navegador nao chegou no prazo"};
      for (Leitura& l : leituras_)
        if (l.limite <= agora)
          if (auto fim = concluir(l, Leu::Ilegivel)) return std::move(*fim);
      descartar_as_acabadas();

      std::vector<const plataforma::Conexao*> vigiadas;
      for (const Leitura& l : leituras_) vigiadas.push_back(&l.conexao);
      auto prontos = plataforma::esperar_leitura(ouvinte_, vigiadas, ate_a_proxima_vez(agora));
      if (!prontos) return Fim{std::nullopt, "[google] o ouvinte do loopback caiu: " + prontos.erro()};
      for (size_t i = 0; i < leituras_.size(); ++i) {
        if (!prontos->conexoes[i]) continue;
        if (Leu leu = ler(leituras_[i]); leu != Leu::Falta)
          if (auto fim = concluir(leituras_[i], leu)) return std::move(*fim);
      }
      descartar_as_acabadas();
      if (prontos->ouvinte)
        if (auto fim = aceitar_as_que_esperam()) return std::move(*fim);
      if (tentativas_.cancelada(e_.numero)) return Fim{std::nullopt, kCancelada};
    }
  }

  // What the summaries still hold back, before the wait's last line.
  void escrever_os_resumos() {
    ilegiveis_.escrever_todas();
    ignoradas_.escrever_todas();
  }

 private:
  // The next look at the cancel mark, the deadline, or a connection's limit.
  std::chrono::milliseconds ate_a_proxima_vez(Instante agora) const {
    Instante ate = std::min(agora + prazos_.intervalo, e_.prazo);
    for (const Leitura& l : leituras_) ate = std::min(ate, l.limite);
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(ate - agora));
  }

  // Accepts what waits, a bounded number at a time so that the deadline and
  // the cancel mark are still looked at during a flood of connections.
  std::optional<Fim> aceitar_as_que_esperam() {
    for (size_t i = 0; i < 2 * kConexoesAoMesmoTempo; ++i) {
      auto aceita = ouvinte_.aceitar();
      if (!aceita) return Fim{std::nullopt, "[google] o ouvinte do loopback caiu: " + aceita.erro()};
      if (!*aceita) return std::nullopt;
      leituras_.push_back(
          Leitura{std::move(**aceita), plataforma::agora_monotonico() + prazos_.limite_de_leitura, {}, false});
      // A browser sends its request as it connects: the line is often there already.
      if (Leu leu = ler(leituras_.back()); leu != Leu::Falta) {
        auto fim = concluir(leituras_.back(), leu);
        leituras_.pop_back();
        if (fim) return fim;
      } else if (leituras_.size() > kConexoesAoMesmoTempo) {
        auto fim = concluir(leituras_.front(), Leu::Ilegivel);
        leituras_.erase(leituras_.begin());
        if (fim) return fim;
      }
    }
    return std::nullopt;
  }

  // Answers the connection with the page, closes it, and decides: the end of
  // the wait, or nothing when it was not this attempt's return.
  std::optional<Fim> concluir(Leitura& l, Leu leu) {
    std::optional<Volta> volta;
    if (leu == Leu::Ilegivel)
      ilegiveis_.anotar(plataforma::agora_monotonico());
    else if (utf8_valido(l.leitor.linha()))
      volta = ler_volta(l.leitor.linha());
    descartar_o_que_chegou(l.conexao);
    (void)l.conexao.enviar_tudo(e_.resposta);
    { plataforma::Conexao fechada = std::move(l.conexao); }  // closed before the decision
    l.acabou = true;

    const bool deste_estado = volta && volta->state && *volta->state == e_.estado;
    if (deste_estado && volta->erro) return Fim{std::nullopt, "[google] o navegador voltou sem codigo"};
    if (deste_estado && volta->code) return Fim{std::move(volta->code), {}};
    ignoradas_.anotar(plataforma::agora_monotonico());
    if (tentativas_.cancelada(e_.numero)) return Fim{std::nullopt, kCancelada};
    return std::nullopt;
  }

  void descartar_as_acabadas() {
    std::erase_if(leituras_, [](const Leitura& l) { return l.acabou; });
  }

  plataforma::OuvinteLocal& ouvinte_;
  const Escuta& e_;
  const Tentativas& tentativas_;
  const PrazosDoGoogle& prazos_;
  std::vector<Leitura> leituras_;  // oldest first
  LinhaResumida ilegiveis_;
  LinhaResumida ignoradas_;
};

}  // namespace

std::optional<std::string> ouvir_a_volta(plataforma::OuvinteLocal ouvinte, const Escuta& e,
                                         const Tentativas& tentativas, const PrazosDoGoogle& prazos) {
  if (auto modo = ouvinte.nao_bloqueante(); !modo) {
    registrar("[google] loopback sem modo nao-bloqueante: " + modo.erro());
    return std::nullopt;
  }
  if (tentativas.cancelada(e.numero)) {
    registrar(kCancelada);
    return std::nullopt;
  }
  Espera espera(ouvinte, e, tentativas, prazos);
  Fim fim = espera.esperar();
  espera.escrever_os_resumos();
  if (!fim.linha.empty()) registrar(fim.linha);
  return std::move(fim.codigo);
}

}  // namespace orvan::google
