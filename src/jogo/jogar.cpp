/*
 * Takes one press of play through to a running game: claim the game-open flag, check the
 * executable against its measured digest, fetch a ticket with the stored session, start the game
 * and write the ticket to its standard input. Once the flag is claimed, a failure before the start
 * frees it and returns a JSON error; a failure to pass the ticket afterwards still counts as a
 * started game. From then on the process and the flag belong to the watch.
 */
#include "jogo/jogar.hpp"

#include <exception>

#include "jogo/bilhete.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/programa_aberto.hpp"
#include "registro/registro.hpp"

namespace orvan::jogo {

std::atomic<bool>& jogo_aberto_do_processo() {
  static std::atomic<bool> aberto{false};
  return aberto;
}

namespace {

Json recusa(const char* motivo) {
  Json j = Json::object();
  j["jogo"] = motivo;
  return j;
}

Erro<Json> falha_de_configuracao(const std::string& texto) {
  registrar("[portal] configuracao: " + texto);
  return erro(para_json(FalhaDoPortal::de_configuracao()));
}

// Clears the flag on every way out unless the game was handed to the watch.
class BandeiraDoJogar {
 public:
  explicit BandeiraDoJogar(std::atomic<bool>& a) : aberto_(a) {}
  ~BandeiraDoJogar() {
    if (!entregue_) aberto_.store(false);
  }
  void entregar() { entregue_ = true; }

 private:
  std::atomic<bool>& aberto_;
  bool entregue_ = false;
};

// The executable held open from the check to the start.
class ExeSegurado {
 public:
  explicit ExeSegurado(plataforma::Arquivo a) : arquivo_(a) {}
  ~ExeSegurado() { fechar(); }
  // The moved-from object keeps -1, so one owner closes the file.
  ExeSegurado(ExeSegurado&& o) noexcept : arquivo_(o.arquivo_) { o.arquivo_ = -1; }
  ExeSegurado(const ExeSegurado&) = delete;
  ExeSegurado& operator=(const ExeSegurado&) = delete;
  plataforma::Arquivo arquivo() const { return arquivo_; }
  void fechar() {
    if (arquivo_ != -1) (void)plataforma::fechar(arquivo_);
    arquivo_ = -1;
  }

 private:
  plataforma::Arquivo arquivo_;
};

// Opens the executable and compares its digest with the measured one.
Resultado<ExeSegurado, Json> conferir(const std::filesystem::path& caminho, const std::string& medido) {
  auto aberto = plataforma::abrir_programa(caminho);
  if (!aberto) {
    registrar("[jogo] nao segurei o exe para conferir: " + aberto.erro());
    return erro(recusa("sem_conferencia"));
  }
  // Owned from here on, so the refusals below close the file too.
  ExeSegurado exe(*aberto);
  auto digest = sha256_do_aberto(exe.arquivo());
  if (!digest) {
    registrar("[jogo] nao li o exe para conferir: " + digest.erro());
    return erro(recusa("sem_conferencia"));
  }
  if (*digest != medido) {
    registrar("[jogo] o exe mudou depois da verificacao; nao abro");
    return erro(recusa("exe_alterado"));
  }
  return exe;
}

Resultado<RespostaBilhete, Json> pedir_bilhete(const AmbienteDoJogo& a) {
  // Taken before the session is read, so the cookies of the reply are handed to the vault with the
  // generation from before this request.
  const uint64_t geracao = a.cofre->geracao_atual();
  auto lida = a.cofre->ler_sessao();
  if (!lida) return erro(para_json(FalhaDoPortal::do_cofre()));
  if (!*lida) {
    registrar("[portal] bilhete: sem sessao no cofre");
    return erro(para_json(FalhaDoPortal::com_status(401)));
  }
  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(para_json(origem.erro()));
  auto url = juntar_rota(*origem, "/api/auth/game-ticket", "rota do bilhete invalida");
  if (!url) return erro(para_json(url.erro()));
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(para_json(cliente.erro()));

  auto resposta = enviar_ao_portal(*cliente, PedidoAoPortal{"POST", *url, **lida, std::nullopt}, "bilhete");
  if (!resposta) return erro(para_json(resposta.erro()));
  (void)a.cofre->guardar_da_resposta(resposta->set_cookie, geracao);
  // The cookies have gone to the vault by now, so a reply refused here has still had them offered.
  auto conferida = conferir_resposta(std::move(resposta).valor(), "bilhete");
  if (!conferida) return erro(para_json(conferida.erro()));
  auto bilhete = ler_registro<RespostaBilhete>(*conferida, "bilhete", FormaDaLinha::Detalhada);
  if (!bilhete) return erro(para_json(bilhete.erro()));
  // The ticket is sent as one line; the permitted bytes exclude a line feed, which would cut it
  // short.
  if (!bilhete_cabe(bilhete->ticket)) {
    registrar("[portal] fora do contrato: o bilhete do portal nao cabe no campo do fio de login");
    return erro(para_json(FalhaDoPortal::de_contrato()));
  }
  return std::move(bilhete).valor();
}

}  // namespace

Resultado<std::string, Json> jogar(const AmbienteDoJogo& a, const Emissor& emitir) {
  bool esperado = false;
  // Test and set in one step, so of two calls at once one goes on and the other is refused.
  if (!a.aberto->compare_exchange_strong(esperado, true)) {
    registrar("[jogo] Jogar recusado: um jogo aberto por este launcher ainda vive");
    return erro(recusa("ja_aberto"));
  }
  // Built after the claim: a refused call must not clear the flag of the game that holds it.
  BandeiraDoJogar bandeira(*a.aberto);

  std::error_code ec;
  if (!a.pasta_do_launcher || !std::filesystem::is_regular_file(*a.pasta_do_launcher / kNomeDoJogo, ec))
    return falha_de_configuracao("o executavel do jogo nao esta ao lado do launcher");
  const std::filesystem::path caminho = *a.pasta_do_launcher / kNomeDoJogo;

  auto medido = a.medido ? a.medido->copiar() : std::nullopt;
  if (!medido) {
    registrar("[jogo] Jogar recusado: a verificacao desta abertura nao mediu o exe");
    return erro(recusa("sem_conferencia"));
  }

  // A check that ends in an exception (out of memory) did not finish: no line of its own.
  std::optional<Resultado<ExeSegurado, Json>> conferido;
  try {
    conferido.emplace(conferir(caminho, *medido));
  } catch (const std::exception&) {
    return erro(recusa("sem_conferencia"));
  }
  if (!*conferido) return erro(conferido->erro());
  ExeSegurado exe = std::move(*conferido).valor();

  // Asked after the check, so a refused executable requests no ticket, and before the start, so a
  // portal failure leaves no game running without one.
  auto bilhete = pedir_bilhete(a);
  if (!bilhete) return erro(bilhete.erro());

  const std::filesystem::path pasta = caminho.parent_path();
  // An empty launcher folder makes the path just "ORVAN.exe", which has no parent.
  if (pasta.empty()) return falha_de_configuracao("o caminho do jogo nao tem diretorio");

  if (a.antes_de_abrir) a.antes_de_abrir();
  // The start receives the same open file whose digest matched, so replacing the file at the path
  // meanwhile does not change which file is handed over.
  auto iniciado = plataforma::iniciar_programa_aberto(exe.arquivo(), {caminho.string()}, pasta);
  if (!iniciado) {
    registrar("[jogo] nao abriu: " + iniciado.erro());
    return falha_de_configuracao("o jogo nao pode ser iniciado");
  }
  plataforma::ProgramaIniciado programa = std::move(iniciado).valor();

  if (a.antes_do_bilhete) a.antes_do_bilhete();
  bool entregue = false;
  if (!programa.tem_entrada()) {
    registrar("[jogo] o cano da entrada padrao nao foi criado");
  } else {
    auto escrito = programa.escrever_na_entrada(bilhete->ticket + "\n");
    // Closed whether or not the write worked, so the game reads end of input instead of waiting
    // for more.
    programa.fechar_entrada();
    if (!escrito)
      registrar("[jogo] o bilhete nao passou pelo cano: " + escrito.erro());
    else
      entregue = true;
  }

  // Comes before vigiar, whose thread may clear the flag at once; the guard clearing it again
  // later could wipe the claim of a next jogar.
  bandeira.entregar();
  vigiar(std::move(programa), emitir, *a.aberto, a.iniciar_fio);
  exe.fechar();
  if (!entregue) return std::string("sem_bilhete");
  registrar("[jogo] aberto com bilhete de " + std::to_string(bilhete->expiresInSeconds) + "s");
  return std::string("com_bilhete");
}

}  // namespace orvan::jogo
