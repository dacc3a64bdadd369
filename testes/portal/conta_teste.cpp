// The account commands against a real HTTP server on 127.0.0.1. The
// credential store is the in-memory one: the Secret Service cannot be told
// to fail, and the real store is covered by the vault's own tests and by the
// end-to-end test of this folder.
#include <gtest/gtest.h>

#include <future>

#include "apoio/credenciais_em_memoria.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/registro_capturado.hpp"
#include "apoio/soquetes_crus.hpp"
#include "portal/comandos_do_portal.hpp"

namespace orvan {
namespace {

using teste::CredenciaisEmMemoria;
using teste::PortalFalso;
using teste::RegistroCapturado;
using teste::RespostaRoteirizada;
using namespace std::chrono_literals;

// Holds spaces and an @ so that a password trimmed or rewritten on its way into the JSON body
// would show up in the body comparison below.
constexpr const char* kSenha = "s3nh@ muito secreta";
constexpr const char* kLogin = "/api/auth/login";
constexpr const char* kSessao = "/api/session";
constexpr const char* kLogout = "/api/auth/logout";
constexpr const char* kReenvio = "/api/auth/resend";

// The origin is copied into the returned string before the local server is destroyed, so the
// caller gets a well-formed origin with no server behind it, and a request there ends without any
// HTTP status.
std::string origem_sem_servidor() {
  PortalFalso temporario;  // its port is free again once it is gone
  return temporario.origem();
}

// googletest builds a new fixture for each test, so the scripted replies, the captured log and the
// credential store start fresh and no test depends on another having run.
class Conta_ : public ::testing::Test {
 protected:
  PortalFalso portal;
  RegistroCapturado registro;
  std::shared_ptr<CredenciaisEmMemoria> credenciais = std::make_shared<CredenciaisEmMemoria>();
  // Must stay below portal and credenciais: members are initialised in declaration order, and this
  // initialiser calls portal.origem() and hands the store to the vault. The store is shared with
  // the fixture, so a test can seed it, make it fail or inspect it behind the vault's back. The
  // last entry supplies the language, which comes out as "locale":"es" in the resend body.
  AmbienteDoPortal ambiente{portal.origem(), std::make_shared<Cofre>(credenciais), 5s, 5s, [] { return "es"; }};

  // Asks the store directly instead of the vault, so a session that the vault holds in memory
  // alone does not count as kept here.
  std::optional<std::string> guardada() const {
    return credenciais->entrada(std::string(kServicoDoCofre), std::string(kUsuarioDoCofre));
  }
  // Writes past the vault, which gets no memory copy and no generation for the value. To the
  // commands it looks like a session left by an earlier run, which they have to read from the
  // store.
  void guardar(const std::string& valor) {
    credenciais->por_entrada(std::string(kServicoDoCofre), std::string(kUsuarioDoCofre), valor);
  }
  // Neither the password nor a session value ever reaches the log.
  void sem_segredos_no_registro(std::initializer_list<std::string> segredos) const {
    // Searches for substrings over the whole captured text, so a secret embedded in a longer
    // message fails as well.
    std::string tudo = registro.bruto();
    for (const auto& s : segredos) EXPECT_EQ(tudo.find(s), std::string::npos) << s;
  }
};

TEST_F(Conta_, EntrarGuardaASessaoQueASessaoDepoisApresenta) {
  // The unknown field "extra" must not make the body invalid, and the unrelated cookie placed
  // first must be passed over on the way to orvan_conta.
  portal.responder("POST", kLogin,
                   {.corpo = R"({"pending":true,"extra":[1]})",
                    .set_cookie = {"outro=1; Path=/", "orvan_conta=seg-1234; Path=/; HttpOnly; Secure"}});
  portal.responder("GET", kSessao, {.corpo = R"({"user":{"email":"ana@exemplo.com","short":"ana@…","pending":true}})"});

  // The address is wrapped in a space, U+00A0, U+3000 and a newline. The request body checked
  // below has the bare address, so trimming has to cover Unicode spaces, not just ASCII ones.
  auto conta = entrar(ambiente, " \u00A0ana@exemplo.com\u3000\n", kSenha);
  ASSERT_TRUE(conta.ok());
  EXPECT_EQ(
      para_json(*conta).dump(),
      R"({"email":"ana@exemplo.com","short":"ana@…","pending":true,"passwordInvalidated":false,"naoGuardada":false})");
  auto login = portal.pedidos("POST", kLogin);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].corpo, std::string(R"({"email":"ana@exemplo.com","password":")") + kSenha + "\"}");
  EXPECT_EQ(login[0].cabecalho("Content-Type"), "application/json");
  EXPECT_FALSE(login[0].cabecalho("Cookie"));
  EXPECT_EQ(guardada(), "seg-1234");

  auto s = sessao(ambiente);
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->has_value());
  EXPECT_EQ((*s)->email, "ana@exemplo.com");
  EXPECT_TRUE((*s)->pending);
  auto pedidos = portal.pedidos("GET", kSessao);
  ASSERT_EQ(pedidos.size(), 1u);
  // The cookie goes back as the bare name and value; Path, HttpOnly and Secure from the Set-Cookie
  // header are not sent.
  EXPECT_EQ(pedidos[0].cabecalho("Cookie"), "orvan_conta=seg-1234");
  EXPECT_TRUE(registro.linhas().empty());
  sem_segredos_no_registro({kSenha, "seg-1234"});
}

TEST_F(Conta_, EntrarSemCookieNaResposta) {
  portal.responder("POST", kLogin, {.corpo = "{}", .set_cookie = {"outro=1"}});
  auto conta = entrar(ambiente, "sem-arroba", kSenha);
  ASSERT_TRUE(conta.ok());
  // With no @ in the address there is nothing to shorten, so short_ stays empty. The missing
  // "pending" reads as false.
  EXPECT_EQ(conta->short_, "");
  EXPECT_FALSE(conta->pending);
  // The sign-in still succeeds without a session cookie. The vault was offered headers with
  // nothing to write and answered with an empty optional, which the log shows as None.
  EXPECT_TRUE(conta->naoGuardada);
  EXPECT_EQ(registro.linhas(),
            std::vector<std::string>{"[portal] login: entrou, e a sessao nao ficou no cofre (None)"});
}

// libcurl hands chunked trailers to the header callback: a Set-Cookie sent
// after the body must not become the session. cpp-httplib sends no trailers,
// hence the byte-for-byte server.
TEST_F(Conta_, CookieNoTrailerNaoViraSessao) {
  // This text is 17 bytes long, which is the hexadecimal chunk size "11" written in the raw reply
  // below. Change one and the other must follow, or the chunked body no longer parses.
  const std::string corpo = R"({"pending":false})";
  for (std::string cabeca : {std::string(), std::string("Set-Cookie: orvan_conta=da-cabeca; Path=/\r\n")}) {
    SCOPED_TRACE(cabeca);
    // A new store for each round keeps the first round from influencing the second. Assigning the
    // member, not a local, matters because guardada() reads through it.
    credenciais = std::make_shared<CredenciaisEmMemoria>();
    // The interim 100 block puts a second set of headers ahead of the real ones, so the end of the
    // first header block cannot be taken as the end of the headers. The cookie in the 200 block
    // must still be found, and the one after the final chunk ignored.
    teste::ServidorCru cru(
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
        cabeca + "Transfer-Encoding: chunked\r\nTrailer: Set-Cookie\r\nConnection: close\r\n\r\n" + "11\r\n" + corpo +
        "\r\n0\r\nSet-Cookie: orvan_conta=do-trailer; Path=/\r\n\r\n");
    AmbienteDoPortal com_trailer{cru.origem(), std::make_shared<Cofre>(credenciais), 5s, 5s, [] { return "es"; }};
    auto conta = entrar(com_trailer, "ana@exemplo.com", kSenha);
    ASSERT_TRUE(conta.ok());
    ASSERT_EQ(cru.pedidos().size(), 1u);
    EXPECT_EQ(guardada(), cabeca.empty() ? std::nullopt : std::optional<std::string>("da-cabeca"));
    EXPECT_EQ(conta->naoGuardada, cabeca.empty());
  }
}

// A refusal becomes a FalhaDoPortal built from the status and the body: data.reason "pending" sets
// pendente, and "espere 30s" in the message gives segundos = 30. A 200 whose body is not the
// expected JSON is a failure too, carrying status 200.
TEST_F(Conta_, EntrarRecusado) {
  struct Caso {
    RespostaRoteirizada resposta;
    FalhaDoPortal esperado;
    std::string linha;
  };
  const Caso casos[] = {
      {{.status = 401, .corpo = R"({"statusMessage":"Credenciais invalidas"})"},
       {.status = 401},
       "[portal] login: HTTP 401"},
      {{.status = 403, .corpo = R"({"data":{"reason":"pending"}})"},
       {.status = 403, .pendente = true},
       "[portal] login: HTTP 403 (conta nao confirmada)"},
      {{.status = 429, .corpo = R"({"statusMessage":"Muitas tentativas, espere 30s"})"},
       {.status = 429, .segundos = 30},
       "[portal] login: HTTP 429"},
      {{.status = 200, .corpo = "<html>manutencao</html>", .tipo = "text/html"}, {.status = 200}, ""},
  };
  for (const auto& c : casos) {
    // A capture per case, so the count of one line below refers to this sign-in alone.
    RegistroCapturado linhas;
    portal.responder_uma_vez("POST", kLogin, c.resposta);
    auto conta = entrar(ambiente, "ana@exemplo.com", kSenha);
    ASSERT_FALSE(conta.ok());
    // Comparing the JSON forms checks the fields the case leaves at their defaults too, so a stray
    // pendente or segundos would fail.
    EXPECT_EQ(para_json(conta.erro()), para_json(c.esperado));
    ASSERT_EQ(linhas.linhas().size(), 1u);
    // An empty expected line marks the case whose message ends in a variable detail; for that one
    // the prefix alone is compared.
    if (!c.linha.empty())
      EXPECT_EQ(linhas.linhas()[0], c.linha);
    else
      EXPECT_TRUE(linhas.linhas()[0].starts_with("[portal] login: HTTP 200 com corpo fora da forma: "));
  }
  // The cookie is offered before the status is looked at.
  portal.responder_uma_vez("POST", kLogin, {.status = 403, .corpo = "{}", .set_cookie = {"orvan_conta=mesmo-assim"}});
  ASSERT_FALSE(entrar(ambiente, "ana@exemplo.com", kSenha).ok());
  EXPECT_EQ(guardada(), "mesmo-assim");
}

// The headers arrived (the cookie is kept) but the body was cut off.
TEST_F(Conta_, EntrarComCorpoInterrompido) {
  portal.responder("POST", kLogin,
                   {.corpo = R"({"pending":false})", .set_cookie = {"orvan_conta=chegou"}, .cortar_corpo = true});
  auto conta = entrar(ambiente, "ana@exemplo.com", kSenha);
  ASSERT_FALSE(conta.ok());
  // A 200 status did arrive, but without a complete body the result counts as no reply, so the
  // failure carries no status.
  EXPECT_EQ(para_json(conta.erro()), para_json(FalhaDoPortal{}));
  EXPECT_EQ(guardada(), "chegou");
  ASSERT_EQ(registro.linhas().size(), 1u);
  EXPECT_TRUE(registro.linhas()[0].starts_with("[portal] login: sem resposta: ")) << registro.linhas()[0];
  // A refusal whose body was cut off reads as one without a message.
  portal.responder("POST", kLogin, {.status = 429, .corpo = R"({"message":"espere 30s"})", .cortar_corpo = true});
  conta = entrar(ambiente, "ana@exemplo.com", kSenha);
  ASSERT_FALSE(conta.ok());
  // Here the status survives the cut, unlike in the success case above, but the wait of 30 seconds
  // is lost because it was in the body.
  EXPECT_EQ(para_json(conta.erro()), para_json(FalhaDoPortal{.status = 429}));
}

// sair while the login reply is still on its way: the late cookie is not kept.
TEST_F(Conta_, SairDuranteOEntrarSuperaACookieTardia) {
  guardar("sessao-antiga");
  portal.responder("POST", kLogin, {.corpo = "{}", .set_cookie = {"orvan_conta=cookie-tardia"}, .segurar = true});
  // Needs its own thread: the portal holds the reply, so entrar cannot return until soltar() or
  // its time limit.
  auto entrando = std::async(std::launch::async, [&] { return entrar(ambiente, "ana@exemplo.com", kSenha); });
  // Makes the order certain: the sign-in's request has reached the portal before sair starts, so
  // the sign-out is the newer operation and its generation supersedes the sign-in's.
  ASSERT_TRUE(portal.esperar_pedidos("POST", kLogin, 1));

  ASSERT_TRUE(sair(ambiente).ok());
  auto logout = portal.pedidos("POST", kLogout);
  ASSERT_EQ(logout.size(), 1u);
  // The old value must be read before it is deleted, since the logout request still has to present
  // it to the portal.
  EXPECT_EQ(logout[0].cabecalho("Cookie"), "orvan_conta=sessao-antiga");
  EXPECT_FALSE(guardada());

  // Has to come before get(), which would otherwise wait until the sign-in ran into its 5 s limit
  // and returned a failure.
  portal.soltar();
  auto conta = entrando.get();
  ASSERT_TRUE(conta.ok());
  // Being superseded does not turn the sign-in into an error; the portal accepted it, and
  // naoGuardada tells the caller that the session was not kept.
  EXPECT_TRUE(conta->naoGuardada);
  EXPECT_FALSE(guardada());
  EXPECT_TRUE(registro.tem("[cofre] uma entrada substituida quis gravar; ignorado"));
  EXPECT_TRUE(registro.tem("[portal] login: entrou, e a sessao nao ficou no cofre (Some(Superada))"));

  auto s = sessao(ambiente);
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->has_value());
  EXPECT_TRUE(portal.pedidos("GET", kSessao).empty());
  sem_segredos_no_registro({kSenha, "cookie-tardia", "sessao-antiga"});
}

TEST_F(Conta_, CookieVaziaApagaASessao) {
  guardar("valor-velho");
  portal.responder("GET", kSessao, {.corpo = R"({"user":{"email":"a@b"}})", .set_cookie = {"orvan_conta=; Max-Age=0"}});
  auto s = sessao(ambiente);
  ASSERT_TRUE(s.ok());
  // The user in this reply is still returned even though the same reply ends the session; the
  // deletion shows from the next check on.
  ASSERT_TRUE(s->has_value());
  EXPECT_FALSE(guardada());
  // A renewed cookie replaces the stored one.
  guardar("valor-velho");
  portal.responder("GET", kSessao, {.corpo = R"({"user":{"email":"a@b"}})", .set_cookie = {"orvan_conta=renovada"}});
  ASSERT_TRUE(sessao(ambiente).ok());
  EXPECT_EQ(guardada(), "renovada");
}

TEST_F(Conta_, SessaoSemNadaGuardadoNaoPede) {
  auto s = sessao(ambiente);
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->has_value());
  EXPECT_TRUE(portal.pedidos().empty());
}

// A null user and a missing one mean the same: a successful answer that there is no session. That
// is what clears the vault, while the failures in the next test leave it alone.
TEST_F(Conta_, SessaoQueOPortalNaoReconheceELimpa) {
  for (const char* corpo : {R"({"user":null})", "{}"}) {
    RegistroCapturado linhas;
    // Seeded again in each round because the previous one deleted the entry.
    guardar("valor");
    portal.responder("GET", kSessao, {.corpo = corpo});
    auto s = sessao(ambiente);
    ASSERT_TRUE(s.ok()) << corpo;
    EXPECT_FALSE(s->has_value());
    EXPECT_FALSE(guardada()) << corpo;
    EXPECT_EQ(linhas.linhas(), std::vector<std::string>{"[portal] sessao: o portal nao reconhece a sessao guardada"});
  }
}

TEST_F(Conta_, SessaoFalhaSemLimparOCofre) {
  guardar("valor");
  // 401: the portal refused, the stored session stays.
  portal.responder_uma_vez("GET", kSessao, {.status = 401, .corpo = "{}"});
  auto s = sessao(ambiente);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.erro().status, 401);
  EXPECT_EQ(guardada(), "valor");
  // A user without e-mail is a body out of form.
  portal.responder_uma_vez("GET", kSessao, {.corpo = R"({"user":{"short":"x"}})"});
  s = sessao(ambiente);
  ASSERT_FALSE(s.ok());
  // A failure with status 200 tells a body out of form from a request with no reply, which has no
  // status.
  EXPECT_EQ(para_json(s.erro()), para_json(FalhaDoPortal{.status = 200}));
  // The session check has its own, shorter limit.
  ambiente.limite_da_sessao = 200ms;
  // The reply is held back, so the 200 ms limit set above is what ends the request.
  portal.responder_uma_vez("GET", kSessao, {.corpo = "{}", .segurar = true});
  s = sessao(ambiente);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(para_json(s.erro()), para_json(FalhaDoPortal{}));
  EXPECT_EQ(registro.quantas_com("[portal] sessao: sem resposta: "), 1u);
  EXPECT_EQ(guardada(), "valor");
  portal.soltar();
  // An unreadable vault: cofre, and no request.
  credenciais->falhar_leitura(CredenciaisEmMemoria::Falha::Erro);
  // Earlier steps of this test already made requests, so the check is that the count does not
  // grow, not that it is zero.
  size_t antes = portal.pedidos().size();
  s = sessao(ambiente);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(para_json(s.erro()), para_json(FalhaDoPortal{.cofre = true}));
  EXPECT_EQ(portal.pedidos().size(), antes);
}

// The local deletion decides the result of sair. Failing to tell the portal is logged and does not
// become an error for the caller.
TEST_F(Conta_, SairComOPortalForaDoArSaiAquiMesmo) {
  guardar("valor-local");
  ambiente.origem = origem_sem_servidor();
  ASSERT_TRUE(sair(ambiente).ok());
  EXPECT_FALSE(guardada());
  EXPECT_EQ(registro.quantas_com("[portal] sair: o portal nao soube da saida: "), 1u);
  sem_segredos_no_registro({"valor-local"});
}

TEST_F(Conta_, SairSemSessaoNaoAvisaOPortal) {
  ASSERT_TRUE(sair(ambiente).ok());
  EXPECT_TRUE(portal.pedidos().empty());
  // Any reply to the logout is dropped unread.
  guardar("v");
  portal.responder("POST", kLogout, {.status = 500, .corpo = "<html>", .tipo = "text/html"});
  ASSERT_TRUE(sair(ambiente).ok());
  EXPECT_EQ(portal.pedidos("POST", kLogout).size(), 1u);
  EXPECT_TRUE(registro.linhas().empty());
}

// The vault is cleared before the portal is told. When the deletion is refused, sair stops with
// cofre = true and the portal keeps a session that is still stored here.
TEST_F(Conta_, SairComOCofreRecusandoNaoAvisaOPortal) {
  guardar("v");
  credenciais->falhar_apagamento(CredenciaisEmMemoria::Falha::Erro);
  auto r = sair(ambiente);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{.cofre = true}));
  EXPECT_TRUE(portal.pedidos().empty());
}

TEST_F(Conta_, ReenviarConfirmacao) {
  guardar("valor-da-sessao");
  portal.responder("POST", kReenvio, {.status = 204});
  ASSERT_TRUE(reenviar_confirmacao(ambiente, "  ana@exemplo.com ", false).ok());
  // With the last argument false the request goes without a cookie and the vault is not even read;
  // with true the stored session is attached.
  EXPECT_EQ(credenciais->leituras(), 0);
  ASSERT_TRUE(reenviar_confirmacao(ambiente, "ana@exemplo.com", true).ok());
  auto pedidos = portal.pedidos("POST", kReenvio);
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[0].corpo, R"({"email":"ana@exemplo.com","locale":"es"})");
  EXPECT_EQ(pedidos[0].cabecalho("Content-Type"), "application/json");
  EXPECT_FALSE(pedidos[0].cabecalho("Cookie"));
  EXPECT_EQ(pedidos[1].cabecalho("Cookie"), "orvan_conta=valor-da-sessao");

  portal.responder("POST", kReenvio, {.status = 429, .corpo = R"({"message":"aguarde, espere 12s"})"});
  auto r = reenviar_confirmacao(ambiente, "ana@exemplo.com", true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{.status = 429, .segundos = 12}));
  EXPECT_TRUE(registro.tem("[portal] reenvio: HTTP 429"));
}

TEST(PaginasDoPortal, AbreARotaNaOrigemOuDizPorQueNao) {
  std::vector<std::string> abertas;
  // Stands in for the browser and records each URL, so the test can see both what was opened and
  // that nothing was.
  Abridor anotar = [&](const std::string& url) -> Feito<> {
    abertas.push_back(url);
    return feito;
  };
  // The origin ends in a slash and the route begins with one; the joined URL must have a single
  // slash between them.
  ASSERT_TRUE(abrir_pagina_do_portal("https://portal.exemplo.com/", kRotaDoCadastro, anotar).ok());
  EXPECT_EQ(abertas, std::vector<std::string>{"https://portal.exemplo.com/cadastro"});

  {
    RegistroCapturado registro;
    // Plain http to a remote host is refused before the opener is called, which is why the list of
    // opened pages still has one entry.
    auto r = abrir_pagina_do_portal("http://portal.exemplo.com", kRotaDoCadastro, anotar);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{.configuracao = true}));
    EXPECT_EQ(abertas.size(), 1u);
    EXPECT_EQ(registro.linhas(),
              std::vector<std::string>{"[portal] configuracao: ORVAN_PORTAL: endereco remoto exige https"});
  }
  {
    RegistroCapturado registro;
    auto r = abrir_pagina_do_portal("http://127.0.0.1:27301", kRotaEsqueciSenha,
                                    [](const std::string&) -> Feito<> { return erro("nenhum navegador padrao"); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{.navegador = true}));
    EXPECT_EQ(registro.linhas(),
              std::vector<std::string>{
                  "[navegador] http://127.0.0.1:27301/esqueci-senha nao abriu: nenhum navegador padrao"});
  }
}

}  // namespace
}  // namespace orvan
