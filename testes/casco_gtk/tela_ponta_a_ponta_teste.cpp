// The page on the real launcher, driven by WebKitWebDriver under Xvfb like a
// player would: the fake portal on a fixed port, a fake update folder signed
// with the test key, the session kept by a private Secret Service. Signs in
// with e-mail and password, watches the band reach its final state, signs
// out. Each step's screen is saved under the build folder and must not be
// blank.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "nucleo/casco.hpp"
#include "plataforma/processos.hpp"
#include "tela_virtual.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kLarguraDaTela = 1280, kAlturaDaTela = 800;
constexpr const char* kElemento = "element-6066-11e4-a52e-4f735466cecf";

int porta_livre() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int porta = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    porta = ntohs(a.sin_port);
  ::close(s);
  return porta;
}

size_t cores(const std::string& rgb) {
  std::set<uint32_t> vistas;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    vistas.insert((uint8_t(rgb[i]) << 16) | (uint8_t(rgb[i + 1]) << 8) | uint8_t(rgb[i + 2]));
  return vistas.size();
}

// A W3C WebDriver session over plain HTTP.
class Driver {
 public:
  explicit Driver(int porta) : c_("127.0.0.1", porta) { c_.set_read_timeout(60, 0); }
  Json pedir(const std::string& metodo, const std::string& caminho, const Json& corpo = Json::object()) {
    auto r = metodo == "GET"      ? c_.Get(caminho)
             : metodo == "DELETE" ? c_.Delete(caminho)
                                  : c_.Post(caminho, corpo.dump(), "application/json");
    if (!r) return Json{{"erro_http", httplib::to_string(r.error())}};
    return Json::parse(r->body, nullptr, false);
  }
  Json script(const std::string& codigo) {
    return pedir("POST", "/session/" + id + "/execute/sync", {{"script", codigo}, {"args", Json::array()}})["value"];
  }
  // Polls `condicao` (a script returning true) until it holds or time runs out.
  bool esperar(const std::string& condicao, std::chrono::seconds prazo = 30s) {
    const auto fim = std::chrono::steady_clock::now() + prazo;
    do {
      if (script("return !!(" + condicao + ")") == true) return true;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < fim);
    return false;
  }
  std::string elemento(const std::string& css) {
    auto r = pedir("POST", "/session/" + id + "/element", {{"using", "css selector"}, {"value", css}});
    const Json& v = r["value"];
    if (v.is_object() && v.contains(kElemento)) return v[kElemento].get<std::string>();
    ADD_FAILURE() << css << ": " << r.dump();
    return "";
  }
  Json digitar(const std::string& css, const std::string& texto) {
    return pedir("POST", "/session/" + id + "/element/" + elemento(css) + "/value", {{"text", texto}});
  }
  Json clicar(const std::string& css) {
    return pedir("POST", "/session/" + id + "/element/" + elemento(css) + "/click");
  }
  std::string id;

 private:
  httplib::Client c_;
};

class TelaPontaAPonta : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"dados", "config", "casa", "launcher", "servido/update", "jogo"})
      fs::create_directories(pasta / p);
    fs::create_directories(fotos);
    chaveiro = std::make_unique<ProcessoFilho>(std::vector<std::string>{
        "/usr/bin/dbus-run-session", "--config-file=" ORVAN_FONTE "/ferramentas/comum/sessao_sem_ativacao.conf", "--",
        "/bin/sh", ORVAN_FONTE "/ferramentas/comum/chaveiro_privado.sh", "/bin/sh",
        ORVAN_FONTE "/testes/portal/barramento_aberto.sh"});
    auto i = chaveiro->esperar_contendo(Fluxo::Saida, "pronto ", 0, 30s);
    ASSERT_TRUE(i.has_value()) << "o chaveiro nao subiu";
    barramento = chaveiro->linhas(Fluxo::Saida)[*i].substr(7);
  }
  void TearDown() override {
    if (chaveiro) chaveiro->fechar_entrada();
  }

  // Saves the window's pixels as a PPM under the build folder; false when
  // the window still shows fewer than 17 colours (blank or background only)
  // after 20 s. The page may be ready before the splash hands the screen over.
  bool fotografar(const TelaVirtual& tela, const std::string& nome) {
    const int x = (kLarguraDaTela - 900) / 2, y = (kAlturaDaTela - 600) / 2;
    const auto prazo = std::chrono::steady_clock::now() + 20s;
    std::string rgb;
    bool pintada = false;
    do {
      rgb = tela.capturar(x, y, 900, 600);
      pintada = rgb.size() == 900u * 600u * 3u && cores(rgb) > 16;
    } while (!pintada && std::chrono::steady_clock::now() < prazo);
    std::ofstream(fotos / (nome + ".ppm"), std::ios::binary) << "P6\n900 600\n255\n" << rgb;
    return pintada;
  }

  PastaTemporaria pasta;
  const fs::path fotos = ORVAN_FOTOS_DA_TELA;
  std::unique_ptr<ProcessoFilho> chaveiro;
  std::string barramento;
};

TEST_F(TelaPontaAPonta, EntraComEMailVeAFaixaChegarAoFimESai) {
  // The update folder publishes the very game beside the launcher: the run
  // ends "atualizado" with its version.
  gravar_arquivo(pasta / "jogo" / "ORVAN.exe", std::string(300000, 'j'));
  auto publicado = plataforma::executar_e_esperar(
      {std::string(ORVAN_BIN) + "/orvan-publicar", "publicar", "--chave",
       std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt", "--versao", "3.1.4", "--jogo",
       (pasta / "jogo" / "ORVAN.exe").string(), "--pasta", (pasta / "servido" / "update").string()});
  ASSERT_TRUE(publicado.ok() && *publicado == 0);
  ServidorDeAtualizacao atualizacao(pasta / "servido", ORVAN_PORTA_DA_ATUALIZACAO_DA_TELA);
  fs::copy_file(pasta / "jogo" / "ORVAN.exe", pasta / "launcher" / "ORVAN.exe");
  fs::copy_file(binario("orvan-launcher-tela"), pasta / "launcher" / "orvan-launcher-tela");

  PortalFalso portal(ORVAN_PORTA_DO_PORTAL_DA_TELA);
  portal.responder(
      "POST", "/api/auth/login",
      {.corpo = R"({"pending":false})", .set_cookie = {"orvan_conta=cookie-da-tela-7c1; Path=/; HttpOnly"}});
  portal.responder("POST", "/api/auth/logout", {.status = 204});

  TelaVirtual tela(kLarguraDaTela, kAlturaDaTela);
  ASSERT_FALSE(tela.display().empty());
  const int porta = porta_livre();
  ASSERT_NE(porta, 0);
  ProcessoFilho driver({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)},
                       {{"DISPLAY", tela.display()},
                        {"GDK_BACKEND", "x11"},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", barramento},
                        // No game settings file: the page's language follows this.
                        {"LC_ALL", "pt_BR.UTF-8"},
                        {"XDG_DATA_HOME", (pasta / "dados").string()},
                        {"XDG_CONFIG_HOME", (pasta / "config").string()},
                        {"HOME", (pasta / "casa").string()}});
  Driver d(porta);
  Json criada;
  const auto prazo = std::chrono::steady_clock::now() + 20s;
  do {
    criada = d.pedir(
        "POST", "/session",
        {{"capabilities",
          {{"alwaysMatch",
            {{"webkitgtk:browserOptions",
              {{"binary", (pasta / "launcher" / "orvan-launcher-tela").string()}, {"args", Json::array()}}}}}}}});
  } while (criada.contains("erro_http") && std::chrono::steady_clock::now() < prazo);
  ASSERT_TRUE(criada.contains("value") && criada["value"].contains("sessionId")) << criada.dump();
  d.id = criada["value"]["sessionId"];

  // No stored session: the sign-in screen, its e-mail field focused.
  ASSERT_TRUE(d.esperar("document.activeElement && document.activeElement.name === 'email'"));
  EXPECT_TRUE(fotografar(tela, "1-entrar"));

  EXPECT_EQ(d.digitar("input[name=email]", "ana@exemplo.com")["value"], nullptr);
  EXPECT_EQ(d.digitar("input[name=senha]", "Senha-da-Tela-4k")["value"], nullptr);
  EXPECT_EQ(d.clicar("[data-acao=entrar]")["value"], nullptr);
  ASSERT_TRUE(d.esperar("document.querySelector('[data-tela=conta]')")) << d.script(
      "return [document.querySelector('input[name=email]').value, "
      "document.querySelector('[data-acao=entrar]').disabled, document.body.innerText]");
  EXPECT_EQ(d.script("return document.querySelector('.conta .mensagem.email').textContent"), "ana@exemplo.com");
  // The private Secret Service kept the session.
  EXPECT_EQ(d.script("return !!document.querySelector('.conta .mensagem.aviso')"), false);
  ASSERT_EQ(portal.pedidos("POST", "/api/auth/login").size(), 1u);
  EXPECT_EQ(Json::parse(portal.pedidos("POST", "/api/auth/login")[0].corpo),
            Json::parse(R"({"email":"ana@exemplo.com","password":"Senha-da-Tela-4k"})"));
  EXPECT_TRUE(fotografar(tela, "2-conta"));

  ASSERT_TRUE(d.esperar("document.querySelector('.faixa').dataset.estado === 'atualizado'"))
      << d.script("return document.querySelector('.faixa').innerText");
  EXPECT_EQ(d.script("return document.querySelector('.faixa-texto').textContent.trim()"), "Jogo atualizado · 3.1.4");
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=jogar]').disabled"), false);
  EXPECT_TRUE(fotografar(tela, "3-faixa"));

  d.clicar("[data-acao=sair]");
  ASSERT_TRUE(d.esperar("document.querySelector('input[name=email]')")) << d.script("return document.body.innerText");
  EXPECT_TRUE(portal.esperar_pedidos("POST", "/api/auth/logout", 1));
  EXPECT_TRUE(fotografar(tela, "4-saiu"));
  d.pedir("DELETE", "/session/" + d.id);
}

}  // namespace
}  // namespace orvan::teste
