// The account commands through orvan-nucleo, built against a fake portal on
// 127.0.0.1:27317, with the real Secret Service (gnome-keyring) on a private
// D-Bus session: the session kept by one launcher run is seen by the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "apoio/chaveiro_privado.hpp"
#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan {
namespace {

using teste::Fluxo;
using teste::NucleoFilho;
using teste::PortalFalso;
using teste::ProcessoFilho;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr uint16_t kPorta = 27317;  // compiled into orvan-nucleo-portal
constexpr const char* kPrograma = "orvan-nucleo-portal";
constexpr const char* kSenha = "Senha-Ponta-9q2";
constexpr const char* kCookie = "cookie-ponta-5b8e1d";

class PontaAPonta : public ::testing::Test {
 protected:
  void SetUp() override {
    chaveiro = std::make_unique<teste::ChaveiroPrivado>();
    ASSERT_FALSE(chaveiro->barramento().empty()) << "o chaveiro nao subiu: " << chaveiro->erros();
    // The launcher runs started below inherit this bus.
    if (const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS")) barramento_de_antes = antes;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", chaveiro->barramento().c_str(), 1);
  }
  void TearDown() override {
    if (barramento_de_antes)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", barramento_de_antes->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    chaveiro.reset();
  }

  // Ends a launcher run and keeps its log file and standard error.
  void encerrar(NucleoFilho& nucleo) {
    nucleo.processo().fechar_entrada();
    auto fim = nucleo.processo().esperar_fim(30s);
    ASSERT_TRUE(fim.has_value());
    EXPECT_TRUE(WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0);
    for (const auto& l : nucleo.mensagens_do_arquivo()) saidas += l + "\n";
    for (const auto& l : nucleo.processo().linhas(Fluxo::Erro)) saidas += l + "\n";
  }

  std::unique_ptr<teste::ChaveiroPrivado> chaveiro;
  std::optional<std::string> barramento_de_antes;
  std::string saidas;  // log files and standard error of every launcher run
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

  {
    NucleoFilho nucleo({}, kPrograma);
    auto r = nucleo.resposta(nucleo.chamar("entrar", {{"email", " ana@exemplo.com "}, {"senha", kSenha}}));
    EXPECT_EQ(
        r["ok"].dump(),
        R"({"email":"ana@exemplo.com","short":"ana@…","pending":false,"passwordInvalidated":false,"naoGuardada":false})");
    encerrar(nucleo);
  }
  {
    // A new launcher process: the session comes from the Secret Service.
    NucleoFilho nucleo({}, kPrograma);
    auto r = nucleo.resposta(nucleo.chamar("sessao"));
    EXPECT_EQ(
        r["ok"].dump(),
        R"({"email":"ana@exemplo.com","short":"ana@…","pending":false,"passwordInvalidated":true,"naoGuardada":false})");
    // The game is set to Spanish: the resend carries that locale, and the session.
    std::filesystem::create_directories(nucleo.pasta() / "config/VARK/OrvAN");
    teste::gravar_arquivo(nucleo.pasta() / "config/VARK/OrvAN/config.json",
                          "{\n  \"general\": {\n    \"lang\": \"Spn\"\n  }\n}\n");
    r = nucleo.resposta(nucleo.chamar("reenviar_confirmacao", {{"email", "ana@exemplo.com"}, {"logado", true}}));
    EXPECT_EQ(teste::ok_da_resposta(r), nullptr) << r.dump();
    encerrar(nucleo);
  }
  auto sessoes = portal.pedidos("GET", "/api/session");
  ASSERT_EQ(sessoes.size(), 1u);
  EXPECT_EQ(sessoes[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);
  auto reenvios = portal.pedidos("POST", "/api/auth/resend");
  ASSERT_EQ(reenvios.size(), 1u);
  EXPECT_EQ(reenvios[0].corpo, R"({"email":"ana@exemplo.com","locale":"es"})");
  EXPECT_EQ(reenvios[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);

  {
    // sair tells the portal and clears the store.
    NucleoFilho nucleo({}, kPrograma);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("sair"))), nullptr);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("sessao"))), nullptr);
    encerrar(nucleo);
  }
  {
    // The next run has nothing stored and asks the portal nothing.
    NucleoFilho nucleo({}, kPrograma);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("sessao"))), nullptr);
    encerrar(nucleo);
  }
  EXPECT_EQ(portal.pedidos("GET", "/api/session").size(), 1u);
  auto saidas_do_portal = portal.pedidos("POST", "/api/auth/logout");
  ASSERT_EQ(saidas_do_portal.size(), 1u);
  EXPECT_EQ(saidas_do_portal[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);

  ASSERT_FALSE(saidas.empty());
  EXPECT_EQ(saidas.find(kSenha), std::string::npos);
  EXPECT_EQ(saidas.find(kCookie), std::string::npos);
}

// A locked keyring is not "signed out": sessao says the store cannot be read,
// sair fails rather than claim the session is gone, and the portal is asked
// nothing (the session stays in the store for when it is unlocked).
TEST_F(PontaAPonta, ChaveiroTrancadoNaoPareceSaida) {
  PortalFalso portal(kPorta);
  portal.responder(
      "POST", "/api/auth/login",
      {.corpo = R"({"pending":false})", .set_cookie = {std::string("orvan_conta=") + kCookie + "; Path=/; HttpOnly"}});
  portal.responder("POST", "/api/auth/logout", {.status = 204});
  {
    NucleoFilho nucleo({}, kPrograma);
    auto r = nucleo.resposta(nucleo.chamar("entrar", {{"email", "ana@exemplo.com"}, {"senha", kSenha}}));
    EXPECT_EQ(r["ok"]["naoGuardada"], false) << r.dump();
    encerrar(nucleo);
  }
  ProcessoFilho trancar({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                         "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                         "['/org/freedesktop/secrets/collection/login']"});
  auto trancou = trancar.esperar_fim(30s);
  ASSERT_TRUE(trancou && WIFEXITED(*trancou) && WEXITSTATUS(*trancou) == 0);
  {
    NucleoFilho nucleo({}, kPrograma);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("sessao"))), nullptr);
    auto r = nucleo.resposta(nucleo.chamar("sair"));
    EXPECT_EQ(r["erro"]["cofre"], true) << r.dump();
    encerrar(nucleo);
  }
  EXPECT_NE(saidas.find("[cofre] indisponivel: "), std::string::npos) << saidas;
  EXPECT_NE(saidas.find("[cofre] falha ao apagar: "), std::string::npos) << saidas;
  EXPECT_TRUE(portal.pedidos("GET", "/api/session").empty());
  EXPECT_TRUE(portal.pedidos("POST", "/api/auth/logout").empty());
  EXPECT_EQ(saidas.find(kCookie), std::string::npos);
}

// The portal pages go through the shell's opener; a failing opener is reported with the URL.
TEST_F(PontaAPonta, PaginasDoPortalPeloAbridorDoCasco) {
  {
    NucleoFilho nucleo({}, kPrograma);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("abrir_cadastro"))), nullptr);
    EXPECT_TRUE(nucleo.esperar_saida(Json{{"abrir", "http://127.0.0.1:27317/cadastro"}}).has_value());
    encerrar(nucleo);
  }
  NucleoFilho nucleo({"--abridor", "/bin/false"}, kPrograma);
  auto r = nucleo.resposta(nucleo.chamar("abrir_esqueci_senha"));
  EXPECT_EQ(
      r["erro"].dump(),
      R"({"status":0,"segundos":0,"configuracao":false,"navegador":true,"cofre":false,"local":false,"contrato":false,"pendente":false})");
  EXPECT_TRUE(nucleo.esperar_log("[navegador] http://127.0.0.1:27317/esqueci-senha nao abriu: ").has_value());
  encerrar(nucleo);
}

}  // namespace
}  // namespace orvan
