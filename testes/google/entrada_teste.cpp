// entrar_com_google and cancelar_google in this process, against a fake
// portal and a fake consent page on 127.0.0.1, with a browser that follows
// the redirect over real sockets. The credential store is the in-memory one
// (it can be told to fail); the end-to-end test uses the real one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "apoio/credenciais_em_memoria.hpp"
#include "apoio/google_falso.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/registro_capturado.hpp"
#include "google/entrada_com_google.hpp"
#include "google/pagina_de_volta.hpp"

namespace orvan::google {
namespace {

using teste::AutorizacaoFalsa;
using teste::CredenciaisEmMemoria;
using teste::PortalFalso;
using teste::RegistroCapturado;
using namespace std::chrono_literals;

// Runs whole sign-in attempts against scripted servers. The fixture puts the portal, the consent
// page and the vault into one AmbienteDoGoogle; entrar_com_google calls the opener, whose thread
// plays the browser and comes back over loopback, and the attempt then goes to the portal for the
// exchange and the session check. Tests script the answers before an attempt starts, and those
// that cancel late hold one answer so that the moment is fixed. Browser threads write to lists
// shared with the test, so they are guarded by a mutex and joined before the fixture goes.
constexpr const char* kRota = "/api/auth/google/desktop";
constexpr const char* kSessao = "/api/session";
// The same value is followed all the way: set by the exchange, sent to the session check, kept in
// the vault and searched for in the log.
constexpr const char* kCookie = "sessao-google-7f3a";
// Has no `pending` member; the account still comes out with pending false.
constexpr const char* kUsuario = R"({"user":{"email":"bia@exemplo.com","short":"bia@…"}})";

class Entrada : public ::testing::Test {
 protected:
  // The table tests call this again before each case to put back the default answers, addresses
  // and deadlines. It does not rebuild the portal, the consent page or the credential store, so
  // what those hold carries over from case to case.
  void SetUp() override {
    ambiente.portal.origem = portal.origem();
    ambiente.portal.cofre = std::make_shared<Cofre>(credenciais);
    ambiente.portal.limite = 5s;
    ambiente.google = consentimento.origem();
    ambiente.prazos.intervalo = 10ms;
    ambiente.prazos.prazo = 20s;  // a browser that goes astray fails the test instead of holding it
    ambiente.idioma = [] { return configuracao::IdiomaDoJogo::Espanhol; };
    // These are the defaults of a sign-in that works. A test scripts its own answer after this,
    // and the later one for a route is the one that counts.
    teste::rotas_do_google(portal, "id-do-cliente.apps", kCookie, R"({"passwordInvalidated":true})");
    portal.responder("GET", kSessao, {.corpo = kUsuario});
  }
  // A std::thread destroyed while still joinable ends the program, and these threads use the
  // fixture's members, so they are joined while the members still exist.
  void TearDown() override {
    for (auto& f : navegadores) f.join();
  }

  // The shell's opener: a browser that goes on by itself, unless `navegar` is off.
  Abridor abridor(bool navegar = true) {
    // Runs on the thread of the attempt and must return before the browser is done: the attempt
    // only starts waiting for the redirect afterwards. The address is copied into the browser's
    // thread because the reference is good for this call only.
    return [this, navegar](const std::string& url) -> Feito<> {
      std::lock_guard t(trava);
      enderecos.push_back(url);
      aberto.notify_all();
      if (navegar)
        navegadores.emplace_back([this, url] {
          // Navigates without the lock, so that a browser waiting on the network does not hold up
          // the test or the opener; the lock is taken only to store the result.
          auto n = teste::navegar(url);
          std::lock_guard t(trava);
          navegacoes.push_back(n);
        });
      return feito;
    };
  }
  // The condition is checked before sleeping, so an opening that came before this call is not
  // missed. The list is not emptied, so this tells only of the first opening in a test.
  bool esperar_abertura() {
    std::unique_lock t(trava);
    return aberto.wait_for(t, 10s, [this] { return !enderecos.empty(); });
  }
  // The async policy makes the attempt start at once; a deferred one would run only at get(), and
  // the test would wait in vain for the browser to open. Such a future also waits for its thread
  // when destroyed, so a failed test lasts until the attempt's own deadline.
  std::future<Resultado<std::optional<Conta>, FalhaDoPortal>> em_paralelo(Abridor a) {
    return std::async(std::launch::async, [this, a] { return entrar_com_google(ambiente, a); });
  }
  // Looks in the store itself, under the vault's service and user names, and not through Cofre, so
  // it shows what was really written.
  std::optional<std::string> guardada() const {
    return credenciais->entrada(std::string(kServicoDoCofre), std::string(kUsuarioDoCofre));
  }
  // The exchange's verifier and the consent page's state and code never reach the log.
  void sem_segredos_no_registro() const {
    std::string tudo = registro.bruto();
    EXPECT_EQ(tudo.find(kCookie), std::string::npos);
    for (const auto& p : consentimento.pedidos()) {
      EXPECT_EQ(tudo.find(p.state), std::string::npos);
      // An empty code would be found in any text, so a consent request that got none is skipped.
      if (!p.code.empty()) {
        EXPECT_EQ(tudo.find("codigo-"), std::string::npos);
      }
    }
    // The verifier is not known to the test beforehand; it is taken from the body of the exchange
    // the portal received.
    for (const auto& t : portal.pedidos("POST", kRota)) {
      auto j = nlohmann::json::parse(t.corpo);
      EXPECT_EQ(tudo.find(j["code_verifier"].get<std::string>()), std::string::npos);
    }
  }

  // Declared first, so it is there before the servers start and outlives them.
  RegistroCapturado registro;
  PortalFalso portal;
  AutorizacaoFalsa consentimento;
  std::shared_ptr<CredenciaisEmMemoria> credenciais = std::make_shared<CredenciaisEmMemoria>();
  AmbienteDoGoogle ambiente;

  // Guards the addresses and the navigations, and the list of threads while the opener adds to it.
  // The condition variable signals a new address under this same mutex.
  std::mutex trava;
  std::condition_variable aberto;
  std::vector<std::string> enderecos;
  std::vector<teste::Navegacao> navegacoes;
  std::vector<std::thread> navegadores;
};

TEST_F(Entrada, DoNavegadorAoCofre) {
  auto r = entrar_com_google(ambiente, abridor());
  ASSERT_TRUE(r.ok()) << para_json(r.erro()).dump();
  ASSERT_TRUE(r->has_value());
  // Each part has its source: the e-mail and short form come from the session check,
  // passwordInvalidated from the exchange, naoGuardada from the write to the vault. Comparing the
  // text also fixes the order of the members.
  EXPECT_EQ(
      para_json(**r).dump(),
      R"({"email":"bia@exemplo.com","short":"bia@…","pending":false,"passwordInvalidated":true,"naoGuardada":false})");
  EXPECT_EQ(guardada(), kCookie);

  EXPECT_TRUE(consentimento.falhas().empty()) << consentimento.falhas()[0];
  auto trocas = portal.pedidos("POST", kRota);
  ASSERT_EQ(trocas.size(), 1u);
  EXPECT_EQ(consentimento.falhas_da_troca(trocas[0].corpo), std::vector<std::string>{});
  EXPECT_EQ(trocas[0].cabecalho("Content-Type"), "application/json");
  // The exchange goes out without a session; the cookie it brings is used for the first time in
  // the session check below.
  EXPECT_EQ(trocas[0].cabecalho("Cookie"), std::nullopt);
  auto sessoes = portal.pedidos("GET", kSessao);
  ASSERT_EQ(sessoes.size(), 1u);
  EXPECT_EQ(sessoes[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);
  // The browser got the page of the game's language.
  for (auto& f : navegadores) f.join();
  // The threads are joined first so that the navigations can be read without the lock. The list is
  // then emptied because TearDown would join the same threads again, and that throws.
  navegadores.clear();
  ASSERT_EQ(navegacoes.size(), 1u);
  EXPECT_EQ(navegacoes[0].status, 200) << navegacoes[0].erro;
  EXPECT_EQ(navegacoes[0].corpo, pagina_de_volta(configuracao::IdiomaDoJogo::Espanhol));
  EXPECT_TRUE(registro.linhas().empty()) << registro.bruto();
  sem_segredos_no_registro();
}

// Saying no in the browser is not a failure: the result is ok and empty, one line goes to the log,
// and the portal is not asked to exchange anything.
TEST_F(Entrada, RecusaNoNavegadorDaNulo) {
  consentimento.modo(AutorizacaoFalsa::Modo::Recusar);
  auto r = entrar_com_google(ambiente, abridor());
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] o navegador voltou sem codigo"});
  EXPECT_TRUE(portal.pedidos("POST", kRota).empty());
}

// Failures before the wait, each with its one line and member.
TEST_F(Entrada, FalhasAntesDaEspera) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    Abridor abrir;
    FalhaDoPortal falha;
    std::string linha;
  };
  // An empty client id breaks the contract, while a missing member is reported with its status
  // 200. Column 10 is the closing brace of {"id":"x"}, where the parser knows the member did not
  // come. In the 503 case the 7 seconds are read out of the message "volte em 7s".
  std::vector<Caso> casos = {
      {"cliente vazio", [&] { portal.responder("GET", kRota, {.corpo = R"({"clientId":""})"}); }, abridor(),
       FalhaDoPortal::de_contrato(), "[portal] fora do contrato: o portal devolveu cliente do Google vazio"},
      {"cliente sem membro", [&] { portal.responder("GET", kRota, {.corpo = R"({"id":"x"})"}); }, abridor(),
       FalhaDoPortal::com_status(200),
       "[portal] google/desktop: HTTP 200 com corpo fora da forma: missing field `clientId` at line 1 column 10"},
      {"cliente com 503",
       [&] { portal.responder("GET", kRota, {.status = 503, .corpo = R"({"message":"volte em 7s"})"}); }, abridor(),
       FalhaDoPortal{.status = 503, .segundos = 7}, "[portal] google/desktop: HTTP 503"},
      {"navegador nao abriu", [] {}, [](const std::string&) -> Feito<> { return erro("xdg-open: 3"); },
       FalhaDoPortal::de_navegador(), "[google] o navegador nao abriu: xdg-open: 3"},
      // An opener whose error quotes the address must not carry the state into the log.
      {"navegador que cita o endereco", [] {},
       [](const std::string& url) -> Feito<> { return erro("GIO: sem aplicativo para " + url + "; xdg-open: 4"); },
       FalhaDoPortal::de_navegador(),
       "[google] o navegador nao abriu: GIO: sem aplicativo para <endereco de autorizacao>; xdg-open: 4"},
      {"host do Google fora da regra", [&] { ambiente.google = "http://contas.exemplo"; }, abridor(),
       FalhaDoPortal::de_configuracao(), "[portal] configuracao: URL de autorizacao invalida"},
      {"origem do portal fora da regra", [&] { ambiente.portal.origem = "http://portal.exemplo"; }, abridor(),
       FalhaDoPortal::de_configuracao(), "[portal] configuracao: ORVAN_PORTAL: endereco remoto exige https"},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new capture for each case starts empty, so the comparison sees this case's line and none
    // from the earlier ones.
    RegistroCapturado linhas;
    // Must come before preparar: it undoes what the last case changed, and would overwrite this
    // case's setting if it ran after.
    SetUp();
    c.preparar();
    auto r = entrar_com_google(ambiente, c.abrir);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(para_json(r.erro()), para_json(c.falha));
    EXPECT_EQ(linhas.linhas(), std::vector<std::string>{c.linha});
  }
}

// After the browser came back: what the portal's exchange and session check
// break, and what the vault could not keep.
TEST_F(Entrada, FalhasDepoisDaVolta) {
  struct Caso {
    const char* nome;
    std::function<void()> preparar;
    FalhaDoPortal falha;
    std::vector<std::string> linhas;
  };
  // A missing cookie and an empty one end the same way. In the malformed exchange, column 24 is
  // the 1 in {"passwordInvalidated":1}, where a boolean belongs. An unrecognised session gives two
  // lines: one from the session check, one from the sign-in that relied on it.
  std::vector<Caso> casos = {
      {"troca sem cookie",
       [&] { teste::rotas_do_google(portal, "id", ""); },
       FalhaDoPortal::de_contrato(),
       {"[portal] fora do contrato: o portal entrou sem abrir sessao"}},
      {"troca com cookie vazio",
       [&] { teste::rotas_do_google(portal, "id", "; Max-Age=0"); },
       FalhaDoPortal::de_contrato(),
       {"[portal] fora do contrato: o portal entrou sem abrir sessao"}},
      {"troca recusada",
       [&] { portal.responder("POST", kRota, {.status = 401, .corpo = "{}"}); },
       FalhaDoPortal::com_status(401),
       {"[portal] google/desktop: HTTP 401"}},
      {"troca fora da forma",
       [&] { portal.responder("POST", kRota, {.corpo = R"({"passwordInvalidated":1})"}); },
       FalhaDoPortal::com_status(200),
       {"[portal] google/desktop: HTTP 200 com corpo fora da forma (Data na linha 1, coluna 24)"}},
      {"sessao nao reconhecida",
       [&] { portal.responder("GET", kSessao, {.corpo = R"({"user":null})"}); },
       FalhaDoPortal::de_contrato(),
       {"[portal] sessao: o portal nao reconhece a sessao guardada",
        "[portal] fora do contrato: a sessao do Google nao valeu na volta"}},
      {"sessao com 500",
       [&] { portal.responder("GET", kSessao, {.status = 500, .corpo = "<html>"}); },
       FalhaDoPortal::com_status(500),
       {"[portal] sessao: HTTP 500"}},
  };
  for (auto& c : casos) {
    SCOPED_TRACE(c.nome);
    RegistroCapturado linhas;
    SetUp();
    c.preparar();
    // Each case opens another browser, whose thread stays in the list until TearDown joins them
    // all.
    auto r = entrar_com_google(ambiente, abridor());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(para_json(r.erro()), para_json(c.falha));
    EXPECT_EQ(linhas.linhas(), c.linhas);
  }
}

// A vault that cannot write does not undo the login: the account comes back flagged naoGuardada,
// and the log says that the session was not kept.
TEST_F(Entrada, CofreQueRecusaAGravacaoAindaEntra) {
  credenciais->falhar_gravacao(CredenciaisEmMemoria::Falha::Erro);
  auto r = entrar_com_google(ambiente, abridor());
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_TRUE((*r)->naoGuardada);
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 2u);
  // Only the start is compared, since the rest is the store's own error text.
  EXPECT_TRUE(linhas[0].starts_with("[cofre] falha ao guardar: "));
  EXPECT_EQ(linhas[1], "[portal] google/desktop: entrou, e a sessao nao ficou no cofre (Some(Falhou))");
}

TEST_F(Entrada, CancelarDuranteAEsperaOuNoPrazo) {
  {
    // Set before the attempt starts, because its thread reads the same environment.
    ambiente.prazos.intervalo = 120ms;
    auto r = em_paralelo(abridor(false));
    // Cancelling must hit an attempt that is already waiting; without this it could come before
    // the attempt had begun.
    ASSERT_TRUE(esperar_abertura());
    cancelar_google(ambiente);
    // The 10 s here are shorter than the attempt's 20 s deadline, so a cancellation that did
    // nothing fails the test instead of passing through the deadline.
    ASSERT_EQ(r.wait_for(10s), std::future_status::ready);
    auto v = r.get();
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(v->has_value());
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{"[google] entrada cancelada na tela"});
  }
  {
    // A new attempt is not touched by the earlier cancellation; its deadline ends it.
    RegistroCapturado linhas;
    // Shorter than the 120 ms interval still set from the first part, so the deadline falls within
    // the first pause.
    ambiente.prazos.prazo = 100ms;
    auto v = entrar_com_google(ambiente, abridor(false));
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(v->has_value());
    EXPECT_EQ(linhas.linhas(), std::vector<std::string>{"[google] a volta do navegador nao chegou no prazo"});
  }
  EXPECT_TRUE(portal.pedidos("POST", kRota).empty());
}

// Cancelled once the code is in: the exchange and the session check still
// run, what they kept is undone, and the answer is null.
class CancelarDepoisDoCodigo : public Entrada {
 protected:
  // Cancels at a fixed point: the portal holds its answer to `rota`, the request's arrival shows
  // that the attempt is blocked there, and the answer is let go only after the cancellation.
  // Releasing it earlier would let the attempt finish first.
  void cancelar_com_o_portal_preso(const char* metodo, const char* rota, teste::RespostaRoteirizada resposta,
                                   const std::vector<std::string>& esperadas) {
    resposta.segurar = true;
    portal.responder(metodo, rota, resposta);
    auto r = em_paralelo(abridor());
    ASSERT_TRUE(portal.esperar_pedidos(metodo, rota, 1));
    cancelar_google(ambiente);
    portal.soltar();
    ASSERT_EQ(r.wait_for(10s), std::future_status::ready);
    auto v = r.get();
    ASSERT_TRUE(v.ok()) << para_json(v.erro()).dump();
    EXPECT_FALSE(v->has_value());
    EXPECT_EQ(registro.linhas(), esperadas);
    // Looks both in the store and through Cofre, so neither a leftover entry nor a session the
    // vault would still hand out goes unnoticed.
    EXPECT_EQ(guardada(), std::nullopt);
    EXPECT_FALSE(ambiente.portal.cofre->ler_sessao()->has_value());
  }
};

// Cancelled during the exchange: its cookie comes under an old generation.
TEST_F(CancelarDepoisDoCodigo, NaTroca) {
  // The cancellation comes before the cookie is written, so the vault refuses the late write. The
  // undo then finds itself superseded too, hence Superada in the last line.
  cancelar_com_o_portal_preso("POST", kRota, {.corpo = "{}", .set_cookie = {std::string("orvan_conta=") + kCookie}},
                              {"[cofre] uma entrada substituida quis gravar; ignorado",
                               "[portal] google/desktop: entrou, e a sessao nao ficou no cofre (Some(Superada))",
                               "[google] a entrada terminou depois do cancelamento: Superada"});
}

// Cancelled during the session check: the cookie already kept is deleted again.
TEST_F(CancelarDepoisDoCodigo, NaSessao) {
  // Here the exchange had already stored the cookie, so the undo has something to delete and
  // reports Feita.
  cancelar_com_o_portal_preso("GET", kSessao, {.corpo = kUsuario},
                              {"[google] a entrada terminou depois do cancelamento: Feita"});
}

}  // namespace
}  // namespace orvan::google
