// The reply contract against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "apoio/portal_falso.hpp"
#include "apoio/registro_capturado.hpp"
#include "portal/conta.hpp"
#include "portal/contrato.hpp"
#include "portal/texto_da_resposta.hpp"

namespace orvan {
namespace {

using teste::PortalFalso;
using teste::RegistroCapturado;
using teste::RespostaRoteirizada;
using namespace std::chrono_literals;

// GET `caminho` from the fake portal with a fresh client.
Resultado<RespostaDoPortal, FalhaDoPortal> pedir(PortalFalso& portal, const std::string& caminho,
                                                 std::chrono::milliseconds limite = kLimiteDoPortal,
                                                 std::string_view chamada = "teste") {
  // `limite` bounds the wait for the reply, so a test can force a timeout, and `chamada` is the
  // name that turns up in the log line, as in "[portal] login: ...". The result is ok for whatever
  // status the portal sends: a 500 still comes back as a reply, and judging it is left to
  // conferir_resposta.
  auto origem = endereco_do_portal(portal.origem());
  auto url = juntar_rota(*origem, caminho, "rota de teste invalida");
  auto cliente = cliente_do_portal(limite);
  return enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, std::nullopt, std::nullopt}, chamada);
}

// The number counts when its digits are directly followed by a lower-case s: in "erro 3, tente em
// 10s" the 3 is passed over and 10 is taken, while "45 segundos" has a space in between and gives
// 0. Zero means that no wait was found. 4294967295 is the largest uint32_t and still passes; one
// more gives 0 instead of wrapping around.
TEST(SegundosDaMensagem, Tabela) {
  const std::pair<const char*, uint32_t> casos[] = {
      {"Muitas tentativas, espere 30s", 30},
      {"tente de novo em 45s", 45},
      {"espere 45 segundos", 0},
      {"erro 3, tente em 10s", 10},
      {"99999999999s", 0},
      {"4294967295s", 4294967295u},
      {"4294967296s", 0},
      {"espere 12", 0},
      {"12S", 0},
      {"", 0},
      {"sem numero", 0},
  };
  for (auto [texto, esperado] : casos) EXPECT_EQ(segundos_da_mensagem(texto), esperado) << texto;
}

// Checks both results of a refused status: the failure object and its single log line. Seconds
// come from `statusMessage` or, when that member is absent, from `message`. `pendente` needs a 403
// together with the reason "pending" inside an object; the same reason under a 401, or inside an
// array, leaves it false. A body that is no JSON gives 0 seconds, even though the HTML contains
// "espere 5s".
TEST(ConferirResposta, FalhasDoStatusELinhas) {
  struct Caso {
    int status;
    std::string corpo;
    std::string tipo;
    FalhaDoPortal esperado;
    std::string linha;
  };
  const Caso casos[] = {
      {429,
       R"({"statusMessage":"Muitas tentativas, espere 30s"})",
       "application/json",
       {.status = 429, .segundos = 30},
       "[portal] teste: HTTP 429"},
      {429,
       R"({"message":"Muitas tentativas, espere 12s"})",
       "application/json",
       {.status = 429, .segundos = 12},
       "[portal] teste: HTTP 429"},
      // A statusMessage that is not a string hides message.
      {429,
       R"({"statusMessage":7,"message":"espere 12s"})",
       "application/json",
       {.status = 429},
       "[portal] teste: HTTP 429"},
      {403,
       R"({"message":"nao confirmada","data":{"reason":"pending"}})",
       "application/json",
       {.status = 403, .pendente = true},
       "[portal] teste: HTTP 403 (conta nao confirmada)"},
      {401, R"({"data":{"reason":"pending"}})", "application/json", {.status = 401}, "[portal] teste: HTTP 401"},
      {403, R"({"data":{"reason":"banned"}})", "application/json", {.status = 403}, "[portal] teste: HTTP 403"},
      {403, R"({"data":["pending"]})", "application/json", {.status = 403}, "[portal] teste: HTTP 403"},
      {500,
       "<html><body>Erro interno, espere 5s</body></html>",
       "text/html",
       {.status = 500},
       "[portal] teste: HTTP 500"},
      {404, "", "", {.status = 404}, "[portal] teste: HTTP 404"},
  };
  for (const auto& c : casos) {
    // Portal and recorder are new for each case, so comparing with a one-element list at the end
    // proves that this case logged exactly one line.
    PortalFalso portal;
    RegistroCapturado registro;
    portal.responder("GET", "/x", RespostaRoteirizada{.status = c.status, .corpo = c.corpo, .tipo = c.tipo});
    auto r = pedir(portal, "/x");
    ASSERT_TRUE(r.ok());
    auto f = conferir_resposta(std::move(r).valor(), "teste");
    ASSERT_FALSE(f.ok()) << c.status;
    // Comparing the JSON forms covers the whole object at once, so a flag set by mistake fails the
    // case just like a wrong status.
    EXPECT_EQ(para_json(f.erro()), para_json(c.esperado)) << c.status << " " << c.corpo;
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{c.linha});
  }
}

TEST(ConferirResposta, SucessoPassaSemLinha) {
  PortalFalso portal;
  RegistroCapturado registro;
  portal.responder("GET", "/x", RespostaRoteirizada{.status = 204, .set_cookie = {"a=1", "orvan_conta=v; Path=/"}});
  auto r = pedir(portal, "/x");
  ASSERT_TRUE(r.ok());
  auto ok = conferir_resposta(std::move(r).valor(), "teste");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->status, 204);
  EXPECT_EQ(ok->set_cookie, (std::vector<std::string>{"a=1", "orvan_conta=v; Path=/"}));
  EXPECT_TRUE(registro.linhas().empty());
}

// The message is read in the reply's charset; a byte-order mark wins over it.
TEST(ConferirResposta, CorpoNoCharsetDaResposta) {
  // Each ASCII character is followed by a zero byte, which is its UTF-16 little-endian form. The
  // braces append an initializer list, so the zero is stored as a character and does not end the
  // string.
  const std::string em_utf16le_com_bom = [] {
    std::string s = "\xFF\xFE";
    for (char c : std::string(R"({"message":"espere 9s"})")) s += {c, '\0'};
    return s;
  }();
  const std::string em_utf16be_com_bom = [] {
    std::string s = "\xFE\xFF";
    for (char c : std::string(R"({"message":"espere 8s"})")) s += {'\0', c};
    return s;
  }();
  const std::tuple<std::string, std::string, uint32_t> casos[] = {
      {em_utf16le_com_bom, "application/json", 9},
      {em_utf16be_com_bom, "application/json; charset=iso-8859-1", 8},  // the mark wins
      {"\xEF\xBB\xBF{\"message\":\"espere 7s\"}", "application/json; charset=utf-16le", 7},
      // Latin-1 text with a byte that is not UTF-8: still JSON once decoded.
      {"{\"message\":\"Voc\xEA espere 6s\"}", "application/json; charset=\"ISO-8859-1\"", 6},
      {"{\"message\":\"\x93\x41\x94 espere 5s\"}", "application/json;charset=windows-1252", 5},
      // Undecodable UTF-8 bytes are replaced, not fatal.
      {"{\"message\":\"\xC3\x28 espere 4s\"}", "application/json", 4},
  };
  for (const auto& [corpo, tipo, segundos] : casos) {
    PortalFalso portal;
    RegistroCapturado registro;
    portal.responder("GET", "/x", RespostaRoteirizada{.status = 429, .corpo = corpo, .tipo = tipo});
    auto r = pedir(portal, "/x");
    ASSERT_TRUE(r.ok());
    auto f = conferir_resposta(std::move(r).valor(), "teste");
    ASSERT_FALSE(f.ok());
    // The seconds show that the body was decoded well enough to parse and to find the message.
    // They say nothing about the accented characters, which the next test compares byte for byte.
    EXPECT_EQ(f.erro().segundos, segundos) << tipo;
  }
}

TEST(TextoDaResposta, Decodificacao) {
  EXPECT_EQ(decodificar_corpo("Voc\xEA", std::string("text/plain; charset=latin1")), "Voc\xC3\xAA");
  // In windows-1252 the byte 0x80 is the euro sign, U+20AC, or E2 82 AC in UTF-8. 0x81 has no
  // character assigned there and comes out as the control code U+0081, not as a replacement mark.
  EXPECT_EQ(decodificar_corpo("\x80\x81", std::string("text/plain; charset=cp1252")), "\xE2\x82\xAC\xC2\x81");
  // Without a content type the body is read as UTF-8, and the invalid 0xFF turns into U+FFFD,
  // bytes EF BF BD. The literal is split because a b right after \xFF would be taken as a further
  // hex digit.
  EXPECT_EQ(decodificar_corpo("a\xFF"
                              "b",
                              std::nullopt),
            "a\xEF\xBF\xBD"
            "b");
  // A sequence cut short at the end counts as one error: E2 82 lacks its third byte and yields a
  // single U+FFFD, not two.
  EXPECT_EQ(decodificar_corpo("a\xE2\x82", std::nullopt), "a\xEF\xBF\xBD");
  // After the mark come 3D D8 00 DE, in little-endian order the units D83D and DE00. That
  // surrogate pair joins into U+1F600, which is F0 9F 98 80 in UTF-8. The length 6 has to be given
  // because the zero byte would otherwise end the string early.
  EXPECT_EQ(decodificar_corpo(std::string("\xFF\xFE"
                                          "=\xD8\x00\xDE",
                                          6),
                              std::nullopt),
            "\xF0\x9F\x98\x80");
  // A lone surrogate and an odd last byte.
  EXPECT_EQ(decodificar_corpo(std::string("\xFF\xFE\x00\xD8"
                                          "a\x00"
                                          "b",
                                          7),
                              std::nullopt),
            "\xEF\xBF\xBD"
            "a\xEF\xBF\xBD");
  EXPECT_EQ(decodificar_corpo("caf\xC3\xA9", std::string("application/json; charset=desconhecido")), "caf\xC3\xA9");
}

// Three ways a 200 can carry an unusable record: no JSON, a required member absent, and a member
// given twice. The failure keeps the status 200, which tells it apart from status 0, where no
// reply came. The plain line ends with the parser's message; the detailed one gives an error
// class, line and column.
TEST(LerRegistro, CorpoForaDaFormaNasDuasFormas) {
  PortalFalso portal;
  portal.responder("GET", "/html", RespostaRoteirizada{.corpo = "<html>ola</html>", .tipo = "text/html"});
  portal.responder("GET", "/sem-email", RespostaRoteirizada{.corpo = R"({"user":{"short":"a"}})"});
  portal.responder("GET", "/duplicado", RespostaRoteirizada{.corpo = R"({"pending":true,"pending":false})"});
  {
    RegistroCapturado registro;
    auto r = pedir(portal, "/html", kLimiteDoPortal, "login");
    auto login = ler_registro<RespostaLogin>(*r, "login");
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(para_json(login.erro()), para_json(FalhaDoPortal{.status = 200}));
    ASSERT_EQ(registro.linhas().size(), 1u);
    EXPECT_TRUE(registro.linhas()[0].starts_with("[portal] login: HTTP 200 com corpo fora da forma: "))
        << registro.linhas()[0];
  }
  {
    RegistroCapturado registro;
    auto r = pedir(portal, "/sem-email", kLimiteDoPortal, "sessao");
    auto sessao = ler_registro<RespostaSessao>(*r, "sessao");
    ASSERT_FALSE(sessao.ok());
    EXPECT_EQ(sessao.erro().status, 200);
    ASSERT_EQ(registro.linhas().size(), 1u);
    EXPECT_NE(registro.linhas()[0].find("missing field `email`"), std::string::npos) << registro.linhas()[0];
  }
  {
    RegistroCapturado registro;
    auto r = pedir(portal, "/duplicado", kLimiteDoPortal, "bilhete");
    auto login = ler_registro<RespostaLogin>(*r, "bilhete", FormaDaLinha::Detalhada);
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.erro().status, 200);
    // Column 25 is the closing quote of the second "pending": the brace is column 1, the first
    // name ends at 10, `true` at 15, the comma is 16 and the second name runs from 17 to 25. The
    // duplicate is refused as soon as its name is read.
    EXPECT_EQ(
        registro.linhas(),
        std::vector<std::string>{"[portal] bilhete: HTTP 200 com corpo fora da forma (Data na linha 1, coluna 25)"});
  }
}

// A body past the cap is out of form for a 2xx and an unreadable (empty)
// body otherwise; reading stops at the cap, long before the server is done.
TEST(LerRegistro, CorpoAlemDoTetoParaDeSerLido) {
  constexpr uint64_t k50MB = 50'000'000;
  const struct {
    int status;
    FormaDaLinha forma;
    const char* linha;
  } casos[] = {
      {200, FormaDaLinha::Simples,
       "[portal] noticias: HTTP 200 com corpo fora da forma: input longer than 1048576 bytes"},
      {200, FormaDaLinha::Detalhada, "[portal] noticias: HTTP 200 com corpo fora da forma (Io na linha 0, coluna 0)"},
      {429, FormaDaLinha::Simples, "[portal] noticias: HTTP 429"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    PortalFalso portal;
    // A JSON message that would give `segundos` if it were read.
    portal.responder(
        "GET", "/grande",
        RespostaRoteirizada{
            .status = c.status, .corpo = R"({"message":"espere 30s"})" + std::string(65536, ' '), .em_pedacos = k50MB});
    RegistroCapturado registro;
    auto r = pedir(portal, "/grande", kLimiteDoPortal, "noticias");
    ASSERT_TRUE(r.ok());
    EXPECT_LE(r->corpo.size(), kTetoDoCorpo);
    auto conferida = conferir_resposta(*r, "noticias");
    // An oversized body does not stop conferir_resposta for a 200; the refusal comes from
    // ler_registro. With a 429 conferir_resposta looks for the message itself, has no text to
    // read, and leaves the seconds at 0.
    if (c.status == 200) {
      ASSERT_TRUE(conferida.ok());
      auto lido = ler_registro<RespostaSessao>(*conferida, "noticias", c.forma);
      ASSERT_FALSE(lido.ok());
      EXPECT_EQ(para_json(lido.erro()), para_json(FalhaDoPortal{.status = 200}));
    } else {
      ASSERT_FALSE(conferida.ok());
      EXPECT_EQ(para_json(conferida.erro()), para_json(FalhaDoPortal{.status = 429}));
    }
    EXPECT_EQ(registro.linhas(), std::vector<std::string>{c.linha});
    // The count of sent bytes is final once the server has stopped, so wait before reading it. The
    // limit of 10 MB leaves room above the cap for bytes already sitting in socket buffers when
    // the client stopped.
    ASSERT_TRUE(portal.esperar_fim_dos_pedacos());
    EXPECT_LT(portal.enviados_em_pedacos(), k50MB / 5);
  }
}

TEST(LerRegistro, CorpoDoTamanhoDoTetoPassa) {
  PortalFalso portal;
  // `{"user":null}` is 13 characters, so the padding brings the body to exactly the cap. Spaces
  // after the value are valid JSON, which leaves size as the one reason for the longer body to
  // fail.
  const std::string dentro = R"({"user":null})" + std::string(kTetoDoCorpo - 13, ' ');
  portal.responder("GET", "/cheio", RespostaRoteirizada{.corpo = dentro});
  portal.responder("GET", "/um-a-mais", RespostaRoteirizada{.corpo = dentro + " "});
  RegistroCapturado registro;
  EXPECT_TRUE(ler_registro<RespostaSessao>(*pedir(portal, "/cheio"), "sessao").ok());
  EXPECT_TRUE(registro.linhas().empty());
  auto alem = ler_registro<RespostaSessao>(*pedir(portal, "/um-a-mais"), "sessao");
  ASSERT_FALSE(alem.ok());
  EXPECT_EQ(alem.erro().status, 200);
  // The cap is the request's: a larger one takes the same body.
  auto origem = endereco_do_portal(portal.origem());
  auto cliente = cliente_do_portal(kLimiteDoPortal);
  // The fifth member is the cap for this request. The body now fills it exactly, and a body equal
  // to the cap does not count as past it.
  PedidoAoPortal pedido{"GET", *origem->juntar("/um-a-mais"), std::nullopt, std::nullopt, kTetoDoCorpo + 1};
  auto maior = enviar_ao_portal(*cliente, pedido, "sessao");
  ASSERT_TRUE(maior.ok());
  EXPECT_EQ(maior->corpo.size(), kTetoDoCorpo + 1);
  EXPECT_FALSE(maior->passou_do_teto);
}

// The unknown `extra` and `outro` are skipped, and members the portal leaves out take their
// defaults: `short` becomes empty and the flags false. An empty object is a valid session reply
// without a user.
TEST(LerRegistro, PadroesEMembrosDesconhecidos) {
  PortalFalso portal;
  portal.responder("GET", "/s", RespostaRoteirizada{.corpo = R"({"user":{"email":"a@b","extra":1},"outro":[]})"});
  portal.responder("GET", "/vazio", RespostaRoteirizada{.corpo = "{}"});
  auto r = pedir(portal, "/s");
  auto s = ler_registro<RespostaSessao>(*r, "sessao");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->user.has_value());
  EXPECT_EQ(para_json(*s->user).dump(),
            R"({"email":"a@b","short":"","pending":false,"passwordInvalidated":false,"naoGuardada":false})");
  auto v = ler_registro<RespostaSessao>(*pedir(portal, "/vazio"), "sessao");
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->user.has_value());
}

// The portal holds the reply back, so the 200 ms limit is what ends the call. The failure equals a
// default FalhaDoPortal, and the reason is found in the log line alone.
TEST(EnviarAoPortal, RespostaForaDoLimiteDaZeroESemResposta) {
  PortalFalso portal;
  RegistroCapturado registro;
  portal.responder("GET", "/lento", RespostaRoteirizada{.corpo = "{}", .segurar = true});
  auto r = pedir(portal, "/lento", 200ms, "sessao");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{}));
  ASSERT_EQ(registro.linhas().size(), 1u);
  EXPECT_TRUE(registro.linhas()[0].starts_with("[portal] sessao: sem resposta: ")) << registro.linhas()[0];
  portal.soltar();
}

TEST(EnviarAoPortal, PortaFechadaDaZero) {
  uint16_t porta;
  {
    // The temporary portal gives up its port at the end of the block. That yields a port on which
    // nothing listens, without hard-coding a number that might be in use on the machine.
    PortalFalso temporario;
    porta = temporario.porta();
  }
  RegistroCapturado registro;
  auto origem = endereco_do_portal("http://127.0.0.1:" + std::to_string(porta));
  auto cliente = cliente_do_portal(kLimiteDoPortal);
  auto r =
      enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *origem->juntar("/x"), std::nullopt, std::nullopt}, "estado");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(para_json(r.erro()), para_json(FalhaDoPortal{}));
  EXPECT_EQ(registro.quantas_com("[portal] estado: sem resposta: "), 1u);
}

// Plain http is refused for a remote name before a request is built. `configuracao` is set and the
// status is 0, which keeps a wrong setting apart from a portal that does not answer.
TEST(EnderecoDoPortal, OrigemRecusadaDaConfiguracao) {
  RegistroCapturado registro;
  auto r = endereco_do_portal("http://portal.exemplo.com");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      para_json(r.erro()).dump(),
      R"({"status":0,"segundos":0,"configuracao":true,"navegador":false,"cofre":false,"local":false,"contrato":false,"pendente":false})");
  EXPECT_EQ(registro.linhas(),
            std::vector<std::string>{"[portal] configuracao: ORVAN_PORTAL: endereco remoto exige https"});
}

// The request as the portal sees it: user agent, no stray headers, no cookie of its own.
TEST(ClienteDoPortal, PedidoComoOPortalOVe) {
  PortalFalso portal;
  portal.responder("POST", "/api/auth/login",
                   RespostaRoteirizada{.corpo = "{}", .set_cookie = {"orvan_conta=abc; Path=/; HttpOnly"}});
  auto origem = endereco_do_portal(portal.origem() + "/");
  auto cliente = cliente_do_portal(kLimiteDoPortal);
  auto url = juntar_rota(*origem, "/api/auth/login", "rota de login invalida");
  ASSERT_TRUE(cliente->enviar(PedidoAoPortal{"POST", *url, std::nullopt, std::string(R"({"a":1})")}).ok());
  // Same client again, without body: a cookie from the first reply must not come back on its own.
  ASSERT_TRUE(cliente->enviar(PedidoAoPortal{"POST", *url, std::nullopt, std::nullopt}).ok());
  ASSERT_TRUE(cliente->enviar(PedidoAoPortal{"POST", *url, std::string("xyz"), std::nullopt}).ok());
  auto pedidos = portal.pedidos("POST", "/api/auth/login");
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].cabecalho("User-Agent"), "PlayOrvanOnline/1.0.0");
  EXPECT_EQ(pedidos[0].cabecalho("Content-Type"), "application/json");
  EXPECT_EQ(pedidos[0].corpo, R"({"a":1})");
  EXPECT_FALSE(pedidos[0].cabecalho("Cookie"));
  EXPECT_FALSE(pedidos[1].cabecalho("Cookie"));
  EXPECT_FALSE(pedidos[1].cabecalho("Content-Type"));
  EXPECT_EQ(pedidos[1].corpo, "");
  // The third member holds just the session value and the client puts the cookie name in front, so
  // xyz arrives as orvan_conta=xyz, not as the abc the portal had set.
  EXPECT_EQ(pedidos[2].cabecalho("Cookie"), "orvan_conta=xyz");
}

}  // namespace
}  // namespace orvan
