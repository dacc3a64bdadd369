// The demo server refuses what the real portal refuses and keeps its
// promises to the launcher and the stand-in game: the real orvan-demo
// program on free ports, asked over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Starts the demo program as a child process for each Demo, learns its two ports from what it
// prints, and checks statuses, bodies and headers as a client sees them. The usual path is entrar
// to log in, cookie_da to take the session out of the reply, com_sessao to send it back and
// confirmar to spend a ticket. The HTTP client keeps no cookies, so a request without com_sessao
// is anonymous even after a login on the same client. Each Demo has its own process and temporary
// folder, so blocks, sessions and tickets of one test do not reach another.
const fs::path kBin = ORVAN_BIN;

class Demo {
 public:
  // `extra` goes after the fixed arguments. The checks are EXPECT and not ASSERT because a
  // constructor cannot use ASSERT's return, so a failed start is recorded and the test goes on
  // with ports left at 0.
  explicit Demo(const std::vector<std::string>& extra = {}) {
    // The server is handed this key file on its command line, so the key program has to finish
    // before the server starts.
    ProcessoFilho chave({(kBin / "orvan-publicar").string(), "chave", "--saida", (pasta_ / "demo.key").string()});
    EXPECT_EQ(chave.esperar_fim(), 0);
    std::vector<std::string> argv = {(kBin / "orvan-demo").string(), "--chave", (pasta_ / "demo.key").string(),
                                     "--dados", pasta_.caminho().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    processo_ = std::make_unique<ProcessoFilho>(argv);
    // The loop below reads the lines collected so far and does not wait for more, so both address
    // lines must have come by the time the ready line is seen.
    EXPECT_TRUE(processo_->esperar_contendo(Fluxo::Saida, "orvan-demo: pronto"));
    std::smatch m;
    for (const auto& l : processo_->linhas(Fluxo::Saida)) {
      if (std::regex_search(l, m, std::regex("portal em http://127.0.0.1:(\\d+)"))) portal_ = std::stoi(m[1]);
      if (std::regex_search(l, m, std::regex("atualizacao em http://127.0.0.1:(\\d+)"))) atualizacao_ = std::stoi(m[1]);
    }
  }
  // A new client at each call, with httplib's default timeouts; a test that needs others sets them
  // on its own copy.
  httplib::Client portal() const { return httplib::Client("127.0.0.1", portal_); }
  httplib::Client atualizacao() const { return httplib::Client("127.0.0.1", atualizacao_); }
  int porta_do_portal() const { return portal_; }
  const fs::path& dados() const { return pasta_.caminho(); }
  ProcessoFilho& processo() { return *processo_; }

 private:
  // Declared before processo_, so it is destroyed after it: the process handle goes first, then
  // the folder with the key and data it was given.
  PastaTemporaria pasta_;
  std::unique_ptr<ProcessoFilho> processo_;
  int portal_ = 0, atualizacao_ = 0;
};

// The result is null when no answer came, so it must be checked before use wherever a missing
// answer should fail the test cleanly.
httplib::Result entrar(httplib::Client& c, const std::string& email, const std::string& senha) {
  return c.Post("/api/auth/login", json{{"email", email}, {"password", senha}}.dump(), "application/json");
}

// Needs a result that holds a response. "orvan_conta=3fa9; Path=/" gives "3fa9"; a missing header,
// or a value that is not lowercase hex up to a semicolon, gives "". The header is copied to a
// named string because the match keeps iterators into it.
std::string cookie_da(const httplib::Result& r) {
  std::smatch m;
  const std::string v = r->get_header_value("Set-Cookie");
  return std::regex_search(v, m, std::regex("^orvan_conta=([0-9a-f]+);")) ? m[1].str() : "";
}

httplib::Headers com_sessao(const std::string& valor) { return {{"Cookie", "orvan_conta=" + valor}}; }

// No cookie goes along: the ticket alone has to identify the login, since the game that confirms
// it has no session.
httplib::Result confirmar(httplib::Client& c, const std::string& bilhete) {
  return c.Post("/api/game/confirm", json{{"ticket", bilhete}}.dump(), "application/json");
}

TEST(ServidorDemo, RecusaOQueOPortalRecusa) {
  Demo demo;
  auto c = demo.portal();
  struct Caso {
    const char* nome;
    std::string email, senha;
    int status;
    const char* motivo;  // data.reason, or "" for none
  };
  // The last row pairs a suspended account with a wrong password and expects 401, not 403: the
  // account's state is told only to someone who knows its password. No e-mail here reaches five
  // failures, so the block of the next test stays out of the way.
  const Caso casos[] = {
      {"senha errada", "ativa@demo.orvan", "errada", 401, ""},
      {"conta desconhecida", "ninguem@demo.orvan", "orvan-ativa-1", 401, ""},
      {"conta pendente", "pendente@demo.orvan", "orvan-pendente-1", 403, "pending"},
      {"conta suspensa", "suspensa@demo.orvan", "orvan-suspensa-1", 403, "suspended"},
      {"senha de outra conta", "suspensa@demo.orvan", "orvan-ativa-1", 401, ""},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    auto r = entrar(c, caso.email, caso.senha);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, caso.status);
    EXPECT_FALSE(r->has_header("Set-Cookie"));
    json corpo = json::parse(r->body);
    EXPECT_TRUE(corpo["statusMessage"].is_string());
    // The pointer lookup falls back to "" when `data` or `reason` is absent, so the 401 rows also
    // check that no reason is given.
    EXPECT_EQ(corpo.value("/data/reason"_json_pointer, ""), caso.motivo);
  }
  auto sem_corpo = c.Post("/api/auth/login", "nao e json", "application/json");
  ASSERT_TRUE(sem_corpo);
  EXPECT_EQ(sem_corpo->status, 400);
}

TEST(ServidorDemo, CincoFalhasBloqueiamOEmailComOsSegundosNaMensagem) {
  Demo demo;
  auto c = demo.portal();
  // The fifth failure still answers 401; the block shows from the sixth attempt on.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entrar(c, "ativa@demo.orvan", "errada")->status, 401) << i;
  auto bloqueado = entrar(c, "ativa@demo.orvan", "orvan-ativa-1");  // even the right password
  ASSERT_TRUE(bloqueado);
  EXPECT_EQ(bloqueado->status, 429);
  std::smatch m;
  const std::string msg = json::parse(bloqueado->body)["statusMessage"];
  ASSERT_TRUE(std::regex_search(msg, m, std::regex("espere (\\d+)s$"))) << msg;
  // The wait runs down while the test runs, so a range is checked and not one number. Zero is
  // refused because a blocked reply must still ask for some wait.
  EXPECT_GE(std::stoi(m[1]), 1);
  EXPECT_LE(std::stoi(m[1]), 30);
  // Another e-mail is not blocked.
  EXPECT_EQ(entrar(c, "pendente@demo.orvan", "orvan-pendente-1")->status, 403);
}

TEST(ServidorDemo, SessaoBilheteUnicoESaida) {
  Demo demo;
  auto c = demo.portal();
  EXPECT_EQ(json::parse(c.Get("/api/session")->body)["user"], nullptr);
  EXPECT_EQ(c.Post("/api/auth/game-ticket", "", "application/json")->status, 401);

  // The leading spaces make this a different e-mail for the portal, so the right password does not
  // help.
  auto r = entrar(c, "  ativa@demo.orvan", "orvan-ativa-1");
  EXPECT_EQ(r->status, 401) << "the portal does not trim; the launcher does";
  r = entrar(c, "ativa@demo.orvan", "orvan-ativa-1");
  ASSERT_EQ(r->status, 200);
  // The whole body is compared, so an extra member would fail the test as much as a wrong one.
  EXPECT_EQ(json::parse(r->body), json({{"pending", false}}));
  const std::string sessao = cookie_da(r);
  ASSERT_EQ(sessao.size(), 64u);

  json usuario = json::parse(c.Get("/api/session", com_sessao(sessao))->body)["user"];
  EXPECT_EQ(usuario["email"], "ativa@demo.orvan");
  // The short form keeps the part up to the @ and puts an ellipsis in place of the domain.
  EXPECT_EQ(usuario["short"], "ativa@\u2026");
  EXPECT_EQ(usuario["pending"], false);

  auto b = c.Post("/api/auth/game-ticket", com_sessao(sessao), "", "application/json");
  ASSERT_EQ(b->status, 200);
  const std::string bilhete = json::parse(b->body)["ticket"];
  EXPECT_TRUE(std::regex_match(bilhete, std::regex("[A-Za-z0-9_-]{64}"))) << bilhete.size();
  EXPECT_EQ(json::parse(b->body)["expiresInSeconds"], 60);

  // Three answers tell three cases apart: 200 for the first use, 409 for a ticket already spent,
  // 404 for a well-formed one that was not issued. The server therefore has to remember spent
  // tickets and not just drop them.
  EXPECT_EQ(confirmar(c, bilhete)->status, 200);
  EXPECT_EQ(confirmar(c, bilhete)->status, 409) << "a ticket is good once";
  EXPECT_EQ(confirmar(c, std::string(64, 'A'))->status, 404);

  auto saida = c.Post("/api/auth/logout", com_sessao(sessao), "", "application/json");
  EXPECT_EQ(saida->status, 200);
  // The old cookie value is sent again on purpose: logout must end the session on the server, not
  // merely clear the browser's cookie.
  EXPECT_EQ(json::parse(c.Get("/api/session", com_sessao(sessao))->body)["user"], nullptr);
  EXPECT_EQ(c.Post("/api/auth/game-ticket", com_sessao(sessao), "", "application/json")->status, 401);
}

TEST(ServidorDemo, BilheteVencidoERecusado) {
  // With a validity of zero seconds the ticket is already expired when it is confirmed, so 410 is
  // reached without sleeping.
  Demo demo({"--validade-do-bilhete", "0"});
  auto c = demo.portal();
  const std::string sessao = cookie_da(entrar(c, "ativa@demo.orvan", "orvan-ativa-1"));
  auto b = c.Post("/api/auth/game-ticket", com_sessao(sessao), "", "application/json");
  EXPECT_EQ(confirmar(c, json::parse(b->body)["ticket"])->status, 410);
}

TEST(ServidorDemo, OJogoSubstitutoConfirmaOBilheteUmaVezSo) {
  Demo demo;
  auto c = demo.portal();
  const std::string sessao = cookie_da(entrar(c, "ativa@demo.orvan", "orvan-ativa-1"));
  const std::string bilhete =
      json::parse(c.Post("/api/auth/game-ticket", com_sessao(sessao), "", "application/json")->body)["ticket"];
  PastaTemporaria pasta;
  // The same ticket goes through two runs of the game, so the order of the expected results
  // matters: the first run spends it, the second is refused.
  for (const char* esperado : {"confirmado=200", "confirmado=409"}) {
    ProcessoFilho jogo({(kBin / "jogo-demo" / "ORVAN.exe").string(), "--portal",
                        "http://127.0.0.1:" + std::to_string(demo.porta_do_portal())},
                       {{"ORVAN_DEMO_RELATORIO", (pasta / "relatorio").string()}});
    // The ticket goes in through the child's input and not on its command line; closing the input
    // tells the game that nothing more follows.
    jogo.enviar(bilhete);
    jogo.fechar_entrada();
    // The game exits with 0 even when the ticket is refused, so the outcome is read from the
    // report, and only after the process has ended.
    ASSERT_EQ(jogo.esperar_fim(), 0);
    EXPECT_NE(ler_arquivo(pasta / "relatorio").find(esperado), std::string::npos) << ler_arquivo(pasta / "relatorio");
  }
}

TEST(ServidorDemo, ReenvioUmaVezPorMinuto) {
  Demo demo;
  auto c = demo.portal();
  const std::string corpo = json{{"email", "pendente@demo.orvan"}, {"locale", "pt"}}.dump();
  EXPECT_EQ(c.Post("/api/auth/resend", corpo, "application/json")->status, 200);
  auto de_novo = c.Post("/api/auth/resend", corpo, "application/json");
  EXPECT_EQ(de_novo->status, 429);
  // The pattern wants a first digit from 1 to 9, so a message saying "espere 0s" fails.
  EXPECT_TRUE(
      std::regex_search(std::string(json::parse(de_novo->body)["statusMessage"]), std::regex("espere [1-9][0-9]*s$")));
}

// The consent stand-in: Allow gives a code for this redirect and verifier only, once; Deny gives access_denied.
TEST(ServidorDemo, ConsentimentoDoGoogle) {
  Demo demo;
  auto c = demo.portal();
  const std::string cliente = json::parse(c.Get("/api/auth/google/desktop")->body)["clientId"];
  // A fixed verifier of 43 characters, the shortest PKCE allows, so that its challenge can be a
  // constant below.
  const std::string verificador(43, 'v');
  // base64url(sha256("vvv...v" x43)), computed once with openssl.
  const std::string desafio = "7w_YNF9DSfIdPf_pRjSq646_kPr-2-o9NAl16JGghdM";
  // Plays the user on the consent page: opens it, finds the link by the button's id and follows
  // it. Returns the redirect's address, or "HTTP 400" and the like when the page itself is
  // refused. The client does not follow redirects by default, which is what leaves the 302 and its
  // Location visible.
  auto consentir = [&](const std::string& redirect, const std::string& botao) -> std::string {
    httplib::Params p = {{"client_id", cliente},
                         {"redirect_uri", redirect},
                         {"response_type", "code"},
                         {"scope", "openid email profile"},
                         {"state", "estado-1"},
                         {"code_challenge", desafio},
                         {"code_challenge_method", "S256"}};
    auto pagina = c.Get("/o/oauth2/v2/auth", p, httplib::Headers{});
    if (pagina->status != 200) return "HTTP " + std::to_string(pagina->status);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(pagina->body, m, std::regex("id=\"" + botao + "\" href=\"([^\"]+)\"")));
    auto volta = c.Get(m[1].str());
    EXPECT_EQ(volta->status, 302);
    return volta->get_header_value("Location");
  };

  // A redirect away from loopback is refused before any button is offered, so neither a code nor
  // an error is sent to that host.
  EXPECT_EQ(consentir("http://evil.example:80", "permitir"), "HTTP 400");
  EXPECT_EQ(consentir("http://127.0.0.1:5555", "negar"), "http://127.0.0.1:5555/?error=access_denied&state=estado-1");

  // `m` keeps iterators into this string and m[1] is used down to the second exchange, so the
  // string must stay alive and unchanged until then.
  const std::string volta = consentir("http://127.0.0.1:5555", "permitir");
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(volta, m, std::regex("http://127\\.0\\.0\\.1:5555/\\?code=([A-Za-z0-9_-]+)&state=estado-1")))
      << volta;
  auto trocar = [&](const std::string& codigo, const std::string& v, const std::string& redirect) {
    return c.Post("/api/auth/google/desktop",
                  json{{"code", codigo}, {"code_verifier", v}, {"redirect_uri", redirect}}.dump(), "application/json");
  };
  auto ok = trocar(m[1], verificador, "http://127.0.0.1:5555");
  ASSERT_EQ(ok->status, 200);
  const std::string sessao = cookie_da(ok);
  EXPECT_EQ(json::parse(c.Get("/api/session", com_sessao(sessao))->body)["user"]["email"], "google@demo.orvan");
  // Code, verifier and redirect are the same as in the exchange that worked, so only the reuse can
  // explain the 401.
  EXPECT_EQ(trocar(m[1], verificador, "http://127.0.0.1:5555")->status, 401) << "a code is good once";

  // A new code is needed here: with the spent one, the 401 would say nothing about the verifier.
  const std::string outra = consentir("http://127.0.0.1:5555", "permitir");
  ASSERT_TRUE(std::regex_search(outra, m, std::regex("code=([A-Za-z0-9_-]+)")));
  EXPECT_EQ(trocar(m[1], std::string(43, 'w'), "http://127.0.0.1:5555")->status, 401) << "wrong verifier";
}

TEST(ServidorDemo, PastaDeAtualizacaoENoticias) {
  Demo demo;
  auto a = demo.atualizacao();
  for (const char* f : {"/update/versao.json", "/update/manifest.json", "/update/manifest.sig"})
    EXPECT_EQ(a.Get(f)->status, 200) << f;
  // Both ends of a byte range count, so 0-3 is four bytes.
  auto parte = a.Get("/update/manifest.json", {{"Range", "bytes=0-3"}});
  EXPECT_EQ(parte->status, 206);
  EXPECT_EQ(parte->body.size(), 4u);

  auto c = demo.portal();
  for (const char* l : {"pt", "en", "es"}) {
    json n = json::parse(c.Get(std::string("/api/news?locale=") + l + "&limit=3")->body);
    ASSERT_EQ(n["items"].size(), 3u) << l;
    auto arte = c.Get("/media/news/" + n["items"][0]["image"].get<std::string>());
    EXPECT_EQ(arte->status, 200);
    EXPECT_EQ(arte->body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    json e = json::parse(c.Get(std::string("/api/state?locale=") + l)->body);
    EXPECT_TRUE(e["players"].is_number_unsigned());
    EXPECT_TRUE(e["phaseLabel"].is_string());
  }
}

// The game's executable comes piece by piece, paced to last the time asked
// (an hour here); the launcher's comes whole at once; a range of the game's
// comes paced too, with the right bytes.
TEST(ServidorDemo, OJogoSaiDevagarEOLauncherNao) {
  PastaTemporaria pasta;
  const fs::path launcher = pasta / "orvan-launcher";
  gravar_arquivo(launcher, std::string(3 << 20, 'L'));
  // The test opens the folder of version 1.1.0 as soon as the server is ready, so the new version
  // is asked for with no delay.
  Demo demo({"--launcher", launcher.string(), "--nova-versao-em", "0", "--download-do-jogo-em", "3600"});
  const fs::path versao = demo.dados() / "versoes" / "1.1.0";
  const std::string jogo = ler_arquivo(versao / "ORVAN.exe");
  // An hour in pieces of 100 ms: 36000 pieces, far smaller than what one read of the client takes.
  const size_t pedaco = jogo.size() / 36000 + 1;
  // Keeps the bound below smaller than a client read; otherwise the read size alone could hold it
  // and unpaced sending would pass. It allows pieces of up to 81 bytes, so a game under 2916000
  // bytes.
  ASSERT_LT(50 * pedaco, 4096u);
  const std::string exe_do_jogo = "/update/exe/" + sha256_do_arquivo(versao / "ORVAN.exe").valor();
  const std::string exe_do_launcher = "/update/exe/" + sha256_do_arquivo(versao / "orvan-launcher").valor();

  // Slowed, it would take an hour.
  auto a = demo.atualizacao();
  // This limits the silence between reads, not the length of the whole download.
  a.set_read_timeout(60);
  auto inteiro = a.Get(exe_do_launcher);
  ASSERT_TRUE(inteiro);
  EXPECT_EQ(inteiro->body, ler_arquivo(versao / "orvan-launcher"));

  size_t primeiro_pedaco = 0;
  // Returning false stops the download after the first bytes, so the test does not sit through the
  // hour. The result then counts as cancelled, and only the size is checked.
  auto cortado = a.Get(exe_do_jogo, [&](const char*, size_t n) {
    primeiro_pedaco = n;
    return false;
  });
  EXPECT_GT(primeiro_pedaco, 0u);
  EXPECT_LE(primeiro_pedaco, 50 * pedaco) << "what 5 s of pieces bring at most";

  // Asks for the last five pieces, about half a second at this pace. With 1000000 bytes and pieces
  // of 28 the range starts at 999860 and brings 140 bytes.
  const size_t inicio = jogo.size() - 5 * pedaco;
  auto parte = a.Get(exe_do_jogo, {{"Range", "bytes=" + std::to_string(inicio) + "-"}});
  ASSERT_TRUE(parte);
  EXPECT_EQ(parte->status, 206);
  EXPECT_EQ(parte->body, jogo.substr(inicio));
}

TEST(ServidorDemo, PortaOcupadaDizQualE) {
  Demo primeiro;
  PastaTemporaria pasta;
  ProcessoFilho chave({(kBin / "orvan-publicar").string(), "chave", "--saida", (pasta / "k").string()});
  ASSERT_EQ(chave.esperar_fim(), 0);
  // The second server has its own key and folder, so the portal's port is the one thing it shares
  // with the first.
  ProcessoFilho segundo({(kBin / "orvan-demo").string(), "--chave", (pasta / "k").string(), "--dados",
                         pasta.caminho().string(), "--porta-portal", std::to_string(primeiro.porta_do_portal())});
  auto fim = segundo.esperar_fim();
  ASSERT_TRUE(fim);
  // `fim` is the raw wait status, so the exit code has to be taken out of it before it is
  // compared.
  EXPECT_EQ(WEXITSTATUS(*fim), 3);
  EXPECT_NE(segundo.texto(Fluxo::Erro).find("porta " + std::to_string(primeiro.porta_do_portal())), std::string::npos);
}

}  // namespace
}  // namespace orvan::teste
