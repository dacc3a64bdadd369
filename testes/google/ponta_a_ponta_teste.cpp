// Google sign-in through orvan-nucleo, built against a fake portal on
// 127.0.0.1:27341 and a fake consent page on 127.0.0.1:27342, with a fake
// browser as its opener and the real Secret Service (gnome-keyring) on a
// private D-Bus session: the whole flow runs over real sockets, and the
// session it keeps is seen by the next launcher run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "apoio/chaveiro_privado.hpp"
#include "apoio/google_falso.hpp"
#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan {
namespace {

using teste::AutorizacaoFalsa;
using teste::Fluxo;
using teste::NucleoFilho;
using teste::PortalFalso;
using teste::ProcessoFilho;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr const char* kPrograma = "orvan-nucleo-google";  // compiled with the two ports
constexpr uint16_t kPortal = 27341;
constexpr uint16_t kGoogle = 27342;
constexpr const char* kCookie = "cookie-google-ponta-93c1";
constexpr const char* kUsuario = R"({"user":{"email":"caio@exemplo.com","short":"caio@…"}})";
constexpr const char* kPaginaEmEspanhol =
    "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Orvan</title><body "
    "style=\"margin:0;height:100vh;display:grid;place-items:center;background:#141210;color:#e8e2d9;font:16px/1.5 "
    "system-ui,sans-serif\"><p>Puedes cerrar esta pestaña y volver al launcher.</p>";

class GooglePontaAPonta : public ::testing::Test {
 protected:
  void SetUp() override {
    chaveiro = std::make_unique<teste::ChaveiroPrivado>();
    ASSERT_FALSE(chaveiro->barramento().empty()) << "o chaveiro nao subiu: " << chaveiro->erros();
    guardar_variavel("DBUS_SESSION_BUS_ADDRESS", chaveiro->barramento());
    // The fake browser, started by the launcher, writes what it got here.
    guardar_variavel("ORVAN_NAVEGADOR_SAIDA", (pasta / "navegador").string());
  }
  void TearDown() override {
    for (const auto& [nome, valor] : antes)
      if (valor)
        ::setenv(nome.c_str(), valor->c_str(), 1);
      else
        ::unsetenv(nome.c_str());
    chaveiro.reset();
  }
  void guardar_variavel(const std::string& nome, const std::string& valor) {
    const char* v = std::getenv(nome.c_str());
    antes.emplace_back(nome, v ? std::optional<std::string>(v) : std::nullopt);
    ::setenv(nome.c_str(), valor.c_str(), 1);
  }

  // Ends a launcher run and keeps its log file, standard output and standard error.
  void encerrar(NucleoFilho& nucleo) {
    nucleo.processo().fechar_entrada();
    auto fim = nucleo.processo().esperar_fim(30s);
    ASSERT_TRUE(fim.has_value());
    EXPECT_TRUE(WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0);
    for (const auto& l : nucleo.mensagens_do_arquivo()) saidas += l + "\n";
    saidas += nucleo.processo().texto(Fluxo::Erro) + nucleo.processo().texto(Fluxo::Saida);
  }

  // What the fake browser wrote: status, error, page.
  std::optional<std::string> pagina_do_navegador() {
    for (int i = 0; i < 1000 && !std::filesystem::exists(pasta / "navegador"); ++i)
      std::this_thread::sleep_for(10ms);  // the browser is a process of its own, with nothing to wait on
    if (!std::filesystem::exists(pasta / "navegador")) return std::nullopt;
    return teste::ler_arquivo(pasta / "navegador");
  }

  std::unique_ptr<teste::ChaveiroPrivado> chaveiro;
  std::vector<std::pair<std::string, std::optional<std::string>>> antes;
  teste::PastaTemporaria pasta;
  std::string saidas;  // log files, standard error and output of every launcher run
};

TEST_F(GooglePontaAPonta, PeloNavegadorAteOCofreEAProximaExecucao) {
  PortalFalso portal(kPortal);
  AutorizacaoFalsa consentimento(kGoogle);
  teste::rotas_do_google(portal, "123-orvan.apps.googleusercontent.com", kCookie);
  portal.responder("GET", "/api/session", {.corpo = kUsuario});
  const std::string conta =
      R"({"email":"caio@exemplo.com","short":"caio@…","pending":false,"passwordInvalidated":false,"naoGuardada":false})";
  {
    NucleoFilho nucleo({"--abridor", teste::binario("orvan-navegador-falso")}, kPrograma);
    // The game is set to Spanish: the browser gets the Spanish page.
    std::filesystem::create_directories(nucleo.pasta() / "config/VARK/OrvAN");
    teste::gravar_arquivo(nucleo.pasta() / "config/VARK/OrvAN/config.json",
                          "{\n  \"general\": {\n    \"lang\": \"Spn\"\n  }\n}\n");
    auto r = nucleo.resposta(nucleo.chamar("entrar_com_google"), 30s);
    EXPECT_EQ(teste::ok_da_resposta(r).dump(), conta);
    encerrar(nucleo);
  }
  EXPECT_EQ(pagina_do_navegador(), std::string("200\n\n") + kPaginaEmEspanhol);
  EXPECT_TRUE(consentimento.falhas().empty()) << consentimento.falhas()[0];
  auto pedidos = consentimento.pedidos();
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].client_id, "123-orvan.apps.googleusercontent.com");
  auto trocas = portal.pedidos("POST", "/api/auth/google/desktop");
  ASSERT_EQ(trocas.size(), 1u);
  // S256 of the verifier is the challenge the consent page got; the redirect
  // address is the one the listener had; the code is the one it issued.
  EXPECT_EQ(consentimento.falhas_da_troca(trocas[0].corpo), std::vector<std::string>{});
  const std::string verificador = Json::parse(trocas[0].corpo)["code_verifier"];

  {
    // A new launcher process: the session comes from the Secret Service.
    NucleoFilho nucleo({}, kPrograma);
    auto r = nucleo.resposta(nucleo.chamar("sessao"));
    EXPECT_EQ(teste::ok_da_resposta(r).dump(), conta);
    encerrar(nucleo);
  }
  auto sessoes = portal.pedidos("GET", "/api/session");
  ASSERT_EQ(sessoes.size(), 2u);
  for (const auto& s : sessoes) EXPECT_EQ(s.cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);

  // No secret of the flow reached a log line, standard error or the page.
  ASSERT_FALSE(saidas.empty());
  for (const std::string& segredo :
       {pedidos[0].code, std::string("codigo-"), verificador, pedidos[0].state, std::string(kCookie)})
    EXPECT_EQ(saidas.find(segredo), std::string::npos) << segredo << " em:\n" << saidas;
}

// cancelar_google while the launcher waits for the browser: the attempt
// answers null, and a refusal in the browser does too.
TEST_F(GooglePontaAPonta, CancelarNaEsperaERecusarNoNavegador) {
  PortalFalso portal(kPortal);
  AutorizacaoFalsa consentimento(kGoogle);
  teste::rotas_do_google(portal, "id", kCookie);
  consentimento.modo(AutorizacaoFalsa::Modo::Ficar);
  {
    NucleoFilho nucleo({"--abridor", teste::binario("orvan-navegador-falso")}, kPrograma);
    int entrada = nucleo.chamar("entrar_com_google");
    // The consent page is open, so the attempt is past its earlier checks:
    // the wait is what sees the cancellation.
    ASSERT_TRUE(consentimento.esperar_pedidos(1));
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("cancelar_google"))), nullptr);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(entrada, 10s)), nullptr);
    EXPECT_TRUE(nucleo.esperar_log("[google] entrada cancelada na tela").has_value());
    encerrar(nucleo);
  }
  consentimento.modo(AutorizacaoFalsa::Modo::Recusar);
  {
    NucleoFilho nucleo({"--abridor", teste::binario("orvan-navegador-falso")}, kPrograma);
    EXPECT_EQ(teste::ok_da_resposta(nucleo.resposta(nucleo.chamar("entrar_com_google"), 30s)), nullptr);
    EXPECT_TRUE(nucleo.esperar_log("[google] o navegador voltou sem codigo").has_value());
    encerrar(nucleo);
  }
  EXPECT_TRUE(portal.pedidos("POST", "/api/auth/google/desktop").empty());
}

}  // namespace
}  // namespace orvan
