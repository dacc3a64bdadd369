// The account commands through orvan-nucleo, built against a fake portal on
// 127.0.0.1:47317, with the real Secret Service (gnome-keyring) on a private
// D-Bus session: the session kept by one launcher run is seen by the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"
#include "apoio/registro_capturado.hpp"
#include "lib/casco.hpp"

namespace orvan {
namespace {

using teste::PortalFalso;
using teste::ProcessoFilho;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint16_t kPorta = 47317;  // compiled into orvan-nucleo-portal
constexpr const char* kSenha = "Senha-Ponta-9q2";
constexpr const char* kCookie = "cookie-ponta-5b8e1d";

class PontaAPonta : public ::testing::Test {
 protected:
  void SetUp() override {
    pasta = teste::pasta_temporaria_nova("orvan-ponta-");
    chaveiro.emplace(std::vector<std::string>{
        "dbus-run-session", "--config-file=" ORVAN_FONTE "/testes/apoio/sessao_sem_ativacao.conf", "--", "sh",
        ORVAN_FONTE "/testes/apoio/chaveiro_privado.sh", "sh", ORVAN_FONTE "/testes/portal/barramento_aberto.sh"});
    auto pronto = chaveiro->ler_linha(30s);
    ASSERT_TRUE(pronto && pronto->starts_with("pronto ")) << pronto.value_or("(nada)") << chaveiro->erros();
    barramento = pronto->substr(7);
  }
  void TearDown() override {
    if (chaveiro) {
      chaveiro->fechar_entrada();
      EXPECT_TRUE(chaveiro->esperar(30s).has_value());
    }
    std::error_code ec;
    fs::remove_all(pasta, ec);
  }

  // One launcher run: sends the commands, waits for each answer, closes its input.
  std::vector<Json> rodar(const std::vector<Json>& comandos, std::vector<std::string> opcoes = {}) {
    std::vector<std::string> argv{ORVAN_BIN "/orvan-nucleo-portal", "--pasta-do-launcher",
                                  (pasta / "launcher").string()};
    argv.insert(argv.end(), opcoes.begin(), opcoes.end());
    fs::create_directories(pasta / "launcher");
    ProcessoFilho nucleo(argv, {{"DBUS_SESSION_BUS_ADDRESS", barramento},
                                {"XDG_DATA_HOME", (pasta / "dados").string()},
                                {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                {"HOME", (pasta / "casa").string()}});
    std::vector<Json> respostas;
    int id = 0;
    for (const auto& c : comandos) {
      Json pedido = {{"id", ++id}, {"cmd", c["cmd"]}, {"args", c.value("args", Json::object())}};
      nucleo.escrever_linha(pedido.dump());
      for (;;) {
        auto linha = nucleo.ler_linha(30s);
        if (!linha) {
          ADD_FAILURE() << "sem resposta a " << pedido.dump() << "\n" << nucleo.erros();
          return respostas;
        }
        Json j = Json::parse(*linha, nullptr, false);
        if (j.is_object() && j.contains("abrir")) abertos.push_back(j["abrir"]);
        if (j.is_object() && j.value("id", Json()) == Json(id)) {
          respostas.push_back(j);
          break;
        }
      }
    }
    nucleo.fechar_entrada();
    EXPECT_EQ(nucleo.esperar(30s), 0);
    erros += nucleo.erros();
    return respostas;
  }

  std::string registro() const {
    std::ifstream f(pasta / "dados" / "com.orvan.launcher" / "logs" / "launcher.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path pasta;
  std::optional<ProcessoFilho> chaveiro;
  std::string barramento;
  std::string erros;  // stderr of every launcher run
  std::vector<Json> abertos;
};

TEST_F(PontaAPonta, EntrarSessaoNoutraExecucaoESair) {
  PortalFalso portal(kPorta);
  portal.responder(
      "POST", "/api/auth/login",
      {.corpo = R"({"pending":false})", .set_cookie = {std::string("orvan_conta=") + kCookie + "; Path=/; HttpOnly"}});
  portal.responder("GET", "/api/session",
                   {.corpo = R"({"user":{"email":"ana@exemplo.com","short":"ana@…","passwordInvalidated":true}})"});
  portal.responder("POST", "/api/auth/logout", {.status = 204});
  portal.responder("POST", "/api/auth/resend", {.status = 204});
  // The game is set to English: the resend carries that locale.
  fs::create_directories(pasta / "config" / "VARK" / "OrvAN");
  std::ofstream(pasta / "config" / "VARK" / "OrvAN" / "config.json") << R"({"general": {"lang": "Eng"}})";

  auto r1 = rodar({{{"cmd", "entrar"}, {"args", {{"email", " ana@exemplo.com "}, {"senha", kSenha}}}}});
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(
      r1[0]["ok"].dump(),
      R"({"email":"ana@exemplo.com","short":"ana@…","pending":false,"passwordInvalidated":false,"naoGuardada":false})");

  // A new launcher process: the session comes from the Secret Service.
  auto r2 = rodar({{{"cmd", "sessao"}},
                   {{"cmd", "reenviar_confirmacao"}, {"args", {{"email", "ana@exemplo.com"}, {"logado", true}}}}});
  ASSERT_EQ(r2.size(), 2u);
  EXPECT_EQ(r2[1]["ok"], nullptr);
  auto reenvios = portal.pedidos("POST", "/api/auth/resend");
  ASSERT_EQ(reenvios.size(), 1u);
  EXPECT_EQ(reenvios[0].corpo, R"({"email":"ana@exemplo.com","locale":"en"})");
  EXPECT_EQ(reenvios[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);
  EXPECT_EQ(
      r2[0]["ok"].dump(),
      R"({"email":"ana@exemplo.com","short":"ana@…","pending":false,"passwordInvalidated":true,"naoGuardada":false})");
  auto sessoes = portal.pedidos("GET", "/api/session");
  ASSERT_EQ(sessoes.size(), 1u);
  EXPECT_EQ(sessoes[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);

  // sair clears the store; the next run has nothing to ask the portal about.
  auto r3 = rodar({{{"cmd", "sair"}}, {{"cmd", "sessao"}}});
  ASSERT_EQ(r3.size(), 2u);
  EXPECT_EQ(r3[0]["ok"], nullptr);
  EXPECT_EQ(r3[1]["ok"], nullptr);
  auto r4 = rodar({{{"cmd", "sessao"}}});
  ASSERT_EQ(r4.size(), 1u);
  EXPECT_EQ(r4[0]["ok"], nullptr);
  EXPECT_EQ(portal.pedidos("GET", "/api/session").size(), 1u);
  auto saidas = portal.pedidos("POST", "/api/auth/logout");
  ASSERT_EQ(saidas.size(), 1u);
  EXPECT_EQ(saidas[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);

  const std::string log = registro();
  EXPECT_FALSE(log.empty());
  for (const std::string& onde : {log, erros}) {
    EXPECT_EQ(onde.find(kSenha), std::string::npos);
    EXPECT_EQ(onde.find(kCookie), std::string::npos);
  }
}

// The portal pages go through the shell's opener; a failing opener is reported with the URL.
TEST_F(PontaAPonta, PaginasDoPortalPeloAbridorDoCasco) {
  auto r = rodar({{{"cmd", "abrir_cadastro"}}});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["ok"], nullptr);
  EXPECT_EQ(abertos, std::vector<Json>{"http://127.0.0.1:47317/cadastro"});

  auto f = rodar({{{"cmd", "abrir_esqueci_senha"}}}, {"--abridor", "/bin/false"});
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(
      f[0]["erro"].dump(),
      R"({"status":0,"segundos":0,"configuracao":false,"navegador":true,"cofre":false,"local":false,"contrato":false,"pendente":false})");
  EXPECT_NE(registro().find("[navegador] http://127.0.0.1:47317/esqueci-senha nao abriu: "), std::string::npos);
}

}  // namespace
}  // namespace orvan
