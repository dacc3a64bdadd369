/*
 * Runs one sign-in from start to end on the calling thread: client id from the portal, loopback
 * listener, browser, wait for the code, exchange at the portal, and a check of the new session.
 * Two values taken at the start tie it together: the attempt number, which a cancel marks, and the
 * vault generation, under which the session cookie is stored and can be undone. An empty result
 * means the sign-in was not completed, while an error carries a FalhaDoPortal for the page.
 * Failures are logged in detail here, since the returned value is only a category.
 */
#include "google/entrada_com_google.hpp"

#include <exception>

#include "google/autorizacao.hpp"
#include "google/pagina_de_volta.hpp"
#include "google/pkce.hpp"
#include "plataforma/soquetes.hpp"

namespace orvan::google {

void declarar_membros(leitura::Membros& m, RespostaIdDoGoogle& r) { m.obrigatorio("clientId", r.clientId); }
void declarar_membros(leitura::Membros& m, RespostaGoogle& r) {
  m.opcional("passwordInvalidated", r.passwordInvalidated);
}

namespace {

constexpr const char* kRota = "/api/auth/google/desktop";
constexpr const char* kChamada = "google/desktop";

// The detail goes to the log alone; the returned failure does not receive the text.
FalhaDoPortal falha_local(const std::string& texto) {
  registrar("[portal] falha local: " + texto);
  return FalhaDoPortal::de_local();
}

FalhaDoPortal fora_do_contrato(const char* texto) {
  registrar(std::string("[portal] fora do contrato: ") + texto);
  return FalhaDoPortal::de_contrato();
}

// The opener's error text without the address or the state it may quote.
std::string sem_o_endereco(std::string texto, const std::string& endereco, const std::string& estado) {
  // The address is replaced first because it carries the state: replacing the state first could
  // leave an address that no longer matches. An empty piece is skipped, as find would match it at
  // every turn and the loop would never end.
  for (auto [trecho, troca] : {std::pair<const std::string&, const char*>{endereco, "<endereco de autorizacao>"},
                               std::pair<const std::string&, const char*>{estado, "<estado>"}})
    for (size_t i = texto.find(trecho); !trecho.empty() && i != std::string::npos; i = texto.find(trecho, i))
      texto.replace(i, trecho.size(), troca);
  return texto;
}

std::string nome_da_saida(const std::optional<GravacaoNoCofre>& g) {
  return g ? "Some(" + std::string(nome_da_gravacao(*g)) + ")" : "None";
}

// The client id the portal gives for this launcher.
Resultado<std::string, FalhaDoPortal> id_do_cliente(const AmbienteDoGoogle& a) {
  auto origem = endereco_do_portal(a.portal.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, kRota, "rota do cliente do Google invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.portal.limite);
  if (!cliente) return erro(cliente.erro());
  auto resposta = enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, std::nullopt, std::nullopt}, kChamada);
  if (!resposta) return erro(resposta.erro());
  auto conferida = conferir_resposta(std::move(resposta).valor(), kChamada);
  if (!conferida) return erro(conferida.erro());
  auto id = ler_registro<RespostaIdDoGoogle>(*conferida, kChamada);
  if (!id) return erro(id.erro());
  // An empty id parses well but cannot name a client on the consent page, so the attempt stops
  // before a port or a browser is opened.
  if (id->clientId.empty()) return erro(fora_do_contrato("o portal devolveu cliente do Google vazio"));
  return std::move(id->clientId);
}

// The listener's wait on this worker; a failure of the worker itself is
// the listener's local failure.
Resultado<std::optional<std::string>, FalhaDoPortal> esperar_a_volta(plataforma::OuvinteLocal ouvinte,
                                                                     const Escuta& escuta, const AmbienteDoGoogle& a) {
  try {
    // An empty optional passes through as a normal end of the wait; only an exception becomes an
    // error.
    return ouvir_a_volta(std::move(ouvinte), escuta, *a.tentativas, a.prazos);
  } catch (const std::exception& e) {
    return erro(falha_local(std::string("ouvinte do loopback: ") + e.what()));
  }
}

struct Troca {
  std::optional<std::string> sessao;  // the cookie the reply set (empty counts as none)
  std::optional<GravacaoNoCofre> gravacao;
  RespostaGoogle resposta;
};

// Code, verifier and redirect address to the portal, which opens the session.
Resultado<Troca, FalhaDoPortal> trocar_o_codigo(const AmbienteDoGoogle& a, uint64_t geracao, const std::string& codigo,
                                                const std::string& verificador, const std::string& redirecionamento) {
  auto origem = endereco_do_portal(a.portal.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, kRota, "rota do Google invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.portal.limite);
  if (!cliente) return erro(cliente.erro());
  Json corpo = Json::object();
  corpo["code"] = codigo;
  corpo["code_verifier"] = verificador;
  corpo["redirect_uri"] = redirecionamento;
  // The code was percent-decoded from the browser's query, so it may hold bytes that are not
  // UTF-8: "%FF" becomes one such byte. With the replace handler dump writes U+FFFD for it, where
  // the default handler would throw.
  auto resposta = enviar_ao_portal(
      *cliente, PedidoAoPortal{"POST", *url, std::nullopt, corpo.dump(-1, ' ', false, Json::error_handler_t::replace)},
      kChamada);
  if (!resposta) return erro(resposta.erro());

  Troca t;
  // The cookies are read here and by the vault below before the reply is moved into
  // conferir_resposta.
  t.sessao = sessao_na_resposta(resposta->set_cookie);
  if (t.sessao && t.sessao->empty()) t.sessao.reset();
  // The vault sees the cookies before the reply is checked, so a reply refused further down has
  // already been through it. The generation tells the vault which attempt they belong to.
  t.gravacao = a.portal.cofre->guardar_da_resposta(resposta->set_cookie, geracao);
  auto conferida = conferir_resposta(std::move(resposta).valor(), kChamada);
  if (!conferida) return erro(conferida.erro());
  auto registro = ler_registro<RespostaGoogle>(*conferida, kChamada, FormaDaLinha::Detalhada);
  if (!registro) return erro(registro.erro());
  t.resposta = *registro;
  // Past this line sessao holds a value that is not empty, which is why the caller dereferences it
  // without a test.
  if (!t.sessao) return erro(fora_do_contrato("o portal entrou sem abrir sessao"));
  return t;
}

}  // namespace

// Cancellation is only a mark, so it is read again after the slow steps: the client id request,
// the wait for the browser, and the exchange with its session check.
Resultado<std::optional<Conta>, FalhaDoPortal> entrar_com_google(const AmbienteDoGoogle& a, const Abridor& abrir) {
  using Nada = std::optional<Conta>;
  const uint64_t numero = a.tentativas->nova();
  // Taken after the number and followed by a look at the mark: a cancel that falls between the two
  // calls leaves this attempt with a generation newer than the cancel's, and only the mark stops
  // it.
  const uint64_t geracao = a.portal.cofre->nova_geracao();
  if (a.tentativas->cancelada(numero)) return Nada();

  auto cliente_id = id_do_cliente(a);
  if (!cliente_id) return erro(cliente_id.erro());
  if (a.tentativas->cancelada(numero)) return Nada();

  // Port 0 lets the system pick a free port. The listener opens before the browser does, since the
  // redirect address needs the port and the return may come quickly.
  auto ouvinte = plataforma::OuvinteLocal::abrir(0);
  if (!ouvinte) return erro(falha_local("loopback nao abriu: " + ouvinte.erro()));
  auto porta = ouvinte->porta();
  if (!porta) return erro(falha_local("loopback sem porta: " + porta.erro()));

  // The same string goes to the consent page and later to the exchange, because OAuth requires the
  // two redirect addresses to match.
  const std::string redirecionamento = "http://127.0.0.1:" + std::to_string(*porta);
  auto pkce = gerar_pkce();
  // The random generator is a local resource of the sign-in, like the listener.
  if (!pkce) return erro(falha_local("sem bytes aleatorios: " + pkce.erro()));

  auto endereco = endereco_de_autorizacao(a.google, {*cliente_id, redirecionamento, pkce->estado, pkce->desafio});
  if (!endereco) {
    registrar("[portal] configuracao: URL de autorizacao invalida");
    return erro(FalhaDoPortal::de_configuracao());
  }
  if (auto aberto = abrir(*endereco); !aberto) {
    registrar("[google] o navegador nao abriu: " + (aberto.erro().empty()
                                                        ? std::string("erro do opener fora de E/S")
                                                        : sem_o_endereco(aberto.erro(), *endereco, pkce->estado)));
    return erro(FalhaDoPortal::de_navegador());
  }

  const auto idioma = a.idioma ? a.idioma() : configuracao::IdiomaDoJogo::Ingles;
  // The deadline starts counting once the browser has opened, so the portal request before it
  // takes nothing from the player's time.
  Escuta escuta{pkce->estado, plataforma::agora_monotonico() + a.prazos.prazo, resposta_http(pagina_de_volta(idioma)),
                numero};
  auto volta = esperar_a_volta(std::move(ouvinte).valor(), escuta, a);
  if (!volta) return erro(volta.erro());
  if (!*volta) return Nada();
  if (a.tentativas->cancelada(numero)) return Nada();

  auto troca = trocar_o_codigo(a, geracao, **volta, pkce->verificador, redirecionamento);
  if (!troca) return erro(troca.erro());

  auto conta = conferir_sessao(a.portal, *troca->sessao, geracao, a.portal.limite);
  if (!conta) return erro(conta.erro());
  if (!*conta) return erro(fora_do_contrato("a sessao do Google nao valeu na volta"));

  // An empty gravacao compares unequal to Feita, so it too counts as not stored. The sign-in still
  // succeeds, and naoGuardada reports it on the account.
  const bool guardada = troca->gravacao == GravacaoNoCofre::Feita;
  if (!guardada)
    registrar("[portal] google/desktop: entrou, e a sessao nao ficou no cofre (" + nome_da_saida(troca->gravacao) +
              ")");
  // A cancel may arrive after the vault has already written the cookie, when a new generation
  // alone comes too late; the write of this generation is then undone.
  if (a.tentativas->cancelada(numero)) {
    const GravacaoNoCofre desfeita = a.portal.cofre->desfazer_geracao(geracao);
    registrar(std::string("[google] a entrada terminou depois do cancelamento: ") + nome_da_gravacao(desfeita));
    return Nada();
  }
  Conta c = std::move(**conta);
  c.passwordInvalidated = troca->resposta.passwordInvalidated;
  c.naoGuardada = !guardada;
  return std::optional<Conta>(std::move(c));
}

void cancelar_google(const AmbienteDoGoogle& a) {
  a.tentativas->cancelar_todas();
  // A cookie a cancelled attempt still brings is no longer written.
  (void)a.portal.cofre->nova_geracao();
}

}  // namespace orvan::google
