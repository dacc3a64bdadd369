// The page on the real launcher, driven by WebKitWebDriver under Xvfb like a
// player would: the fake portal on a fixed port, a fake update folder signed
// with the test key, the session kept by a private Secret Service, the
// stand-in game as the published game. Signs in with e-mail and password,
// watches the band reach its final state, plays and closes the game, changes
// the game's settings, signs out. Each step's screen is saved under the build
// folder and must not be blank.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "apoio/chaveiro_privado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "comum/webdriver.hpp"
#include "nucleo/casco.hpp"
#include "plataforma/processos.hpp"
#include "tela_virtual.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kLarguraDaTela = 1280, kAlturaDaTela = 800;

size_t cores(const std::string& rgb) {
  std::set<uint32_t> vistas;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    vistas.insert((uint8_t(rgb[i]) << 16) | (uint8_t(rgb[i + 1]) << 8) | uint8_t(rgb[i + 2]));
  return vistas.size();
}

// The shared client, failing the test when an element is missing.
class Driver : public ferramentas::WebDriver {
 public:
  using WebDriver::WebDriver;
  std::string achar(const std::string& valor, const std::string& estrategia = "css selector") {
    nlohmann::json falha;
    std::string e = elemento(valor, estrategia, &falha);
    if (e.empty()) ADD_FAILURE() << valor << ": " << falha.dump();
    return e;
  }
  nlohmann::json clicar(const std::string& css) { return clicar_elemento(achar(css)); }
  nlohmann::json digitar(const std::string& css, const std::string& texto) {
    return pedir("POST", "/session/" + id + "/element/" + achar(css) + "/value", {{"text", texto}});
  }
  // An option of the drop-down labelled by `rotulo_id`, by its visible text.
  nlohmann::json escolher(const std::string& rotulo_id, const std::string& opcao) {
    clicar("[role=combobox][aria-labelledby=" + rotulo_id + "]");
    return clicar_elemento(achar(
        "//ul[@role='listbox'][@aria-labelledby='" + rotulo_id + "']/li[normalize-space()='" + opcao + "']", "xpath"));
  }
};

class TelaPontaAPonta : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"dados", "config", "casa", "launcher", "servido/update", "jogo"})
      fs::create_directories(pasta / p);
    fs::create_directories(fotos);
    chaveiro = std::make_unique<ChaveiroPrivado>();
    ASSERT_FALSE(chaveiro->barramento().empty()) << "o chaveiro nao subiu: " << chaveiro->erros();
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
  std::unique_ptr<ChaveiroPrivado> chaveiro;
};

std::map<std::string, std::string> relatorio_do_jogo(const fs::path& arquivo) {
  std::map<std::string, std::string> m;
  std::istringstream s(ler_arquivo(arquivo));
  for (std::string l; std::getline(s, l);) m[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
  return m;
}

TEST_F(TelaPontaAPonta, EntraVeAFaixaJogaMudaAConfiguracaoESai) {
  // The update folder publishes the very game beside the launcher (the
  // stand-in game): the run ends "atualizado" with its version and measures
  // it, so play accepts it.
  fs::copy_file(fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe", pasta / "jogo" / "ORVAN.exe");
  auto publicado = plataforma::executar_e_esperar(
      {std::string(ORVAN_BIN) + "/orvan-publicar", "publicar", "--chave",
       std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt", "--versao", "3.1.4", "--jogo",
       (pasta / "jogo" / "ORVAN.exe").string(), "--pasta", (pasta / "servido" / "update").string()});
  ASSERT_TRUE(publicado.ok() && *publicado == 0);
  ServidorDeAtualizacao atualizacao(pasta / "servido", ORVAN_PORTA_DA_ATUALIZACAO_DA_TELA);
  fs::copy_file(pasta / "jogo" / "ORVAN.exe", pasta / "launcher" / "ORVAN.exe");
  fs::copy_file(binario("orvan-launcher-tela"), pasta / "launcher" / "orvan-launcher-tela");

  PortalFalso portal(ORVAN_PORTA_DO_PORTAL_DA_TELA);
  const std::string bilhete = "bilhete-da-tela-0f3a9c";
  portal.dar_bilhete(bilhete);
  // The game waits for the test, then exits with the code the signal holds.
  gravar_arquivo(pasta / "launcher" / "jogo-demo.conf", "fim=esperar:pode-sair\nportal=" + portal.origem() + "\n");
  portal.responder(
      "POST", "/api/auth/login",
      {.corpo = R"({"pending":false})", .set_cookie = {"orvan_conta=cookie-da-tela-7c1; Path=/; HttpOnly"}});
  portal.responder("POST", "/api/auth/logout", {.status = 204});

  TelaVirtual tela(kLarguraDaTela, kAlturaDaTela);
  ASSERT_FALSE(tela.display().empty());
  const int porta = ferramentas::porta_livre();
  ASSERT_NE(porta, 0);
  ProcessoFilho driver({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)},
                       {{"DISPLAY", tela.display()},
                        {"GDK_BACKEND", "x11"},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", chaveiro->barramento()},
                        // No game settings file: the page's language follows this.
                        {"LC_ALL", "pt_BR.UTF-8"},
                        {"XDG_DATA_HOME", (pasta / "dados").string()},
                        {"XDG_CONFIG_HOME", (pasta / "config").string()},
                        {"HOME", (pasta / "casa").string()}});
  Driver d(porta);
  const auto criada = d.abrir_sessao((pasta / "launcher" / "orvan-launcher-tela").string());
  ASSERT_FALSE(d.id.empty()) << criada.dump();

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

  // Play: the game gets the ticket on its input and confirms it. Whatever
  // fails below, the game is let go with the test: a stand-in left waiting
  // would lock the settings of the tests that come next.
  const auto liberar_o_jogo = [&] {
    if (fs::exists(pasta / "launcher" / "pode-sair")) return;
    gravar_arquivo(pasta / "launcher" / "pode-sair.tmp", "3\n");
    fs::rename(pasta / "launcher" / "pode-sair.tmp", pasta / "launcher" / "pode-sair");
  };
  struct AoSair {
    std::function<void()> f;
    ~AoSair() { f(); }
  } liberar_no_fim{liberar_o_jogo};
  EXPECT_EQ(d.clicar("[data-acao=jogar]")["value"], nullptr);
  ASSERT_TRUE(d.esperar("document.querySelector('[data-acao=jogar]').textContent.trim() === 'Jogo aberto'"))
      << d.script("return document.body.innerText");
  const fs::path relatorio = pasta / "launcher" / "jogo-demo.relatorio";
  for (int i = 0; i < 1500 && !fs::exists(relatorio); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(relatorio));
  auto r = relatorio_do_jogo(relatorio);
  EXPECT_EQ(r["conforme"], "sim");
  EXPECT_EQ(r["linha"], std::to_string(bilhete.size()));
  EXPECT_EQ(r["confirmado"], "200");
  EXPECT_EQ(ler_arquivo(relatorio).find(bilhete), std::string::npos);
  EXPECT_EQ(portal.bilhetes_confirmados(), std::vector<std::string>{bilhete});
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=jogar]').disabled"), true);
  EXPECT_TRUE(fotografar(tela, "4-jogo-aberto"));

  // The game ends with code 3: the page says so and play is back.
  liberar_o_jogo();
  ASSERT_TRUE(d.esperar("document.querySelector('.conta [role=status]').textContent.includes('3')"))
      << d.script("return document.body.innerText");
  EXPECT_EQ(d.script("return document.querySelector('.conta [role=status]').textContent.trim()"),
            "O jogo fechou com erro (código 3). Se repetir, reinstale o jogo.");
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=jogar]').textContent.trim()"), "Jogar");
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=jogar]').disabled"), false);
  EXPECT_EQ(d.script("const fim = arguments[0]; Promise.resolve(window.__ORVAN_PONTE__.invoke('jogo_aberto', "
                     "{})).then(fim, () => fim('falhou'))",
                     true),
            false);
  EXPECT_TRUE(fotografar(tela, "5-jogo-fechou"));

  // Settings: English and a 120 frame limit, saved into the game's file; the
  // page follows the new language.
  EXPECT_EQ(d.clicar("[data-acao=configuracoes]")["value"], nullptr);
  ASSERT_TRUE(
      d.esperar("document.querySelector('[role=dialog] [data-acao=salvar]') && "
                "!document.querySelector('[role=dialog] [data-acao=salvar]').disabled"))
      << d.script("return document.body.innerText");
  EXPECT_EQ(d.escolher("rot-quadros", "120")["value"], nullptr);
  EXPECT_EQ(d.escolher("rot-idioma", "English")["value"], nullptr);
  EXPECT_EQ(d.script("return document.querySelector('[role=combobox][aria-labelledby=rot-idioma]').textContent.trim()"),
            "English");
  EXPECT_TRUE(fotografar(tela, "6-configuracoes"));
  EXPECT_EQ(d.clicar("[data-acao=salvar]")["value"], nullptr);
  ASSERT_TRUE(d.esperar("!document.querySelector('[role=dialog]')")) << d.script("return document.body.innerText");
  const Json arquivo = Json::parse(ler_arquivo(pasta / "config" / "VARK" / "OrvAN" / "config.json"), nullptr, false);
  EXPECT_EQ(arquivo["general"]["lang"], "Eng") << arquivo.dump();
  EXPECT_EQ(arquivo["video"]["fpslimit"], 120) << arquivo.dump();
  EXPECT_EQ(d.script("return document.documentElement.lang"), "en");
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=jogar]').textContent.trim()"), "Play");
  EXPECT_EQ(d.script("return document.querySelector('[data-acao=configuracoes]').getAttribute('aria-label')"),
            "Settings");
  EXPECT_TRUE(fotografar(tela, "7-em-ingles"));

  d.clicar("[data-acao=sair]");
  ASSERT_TRUE(d.esperar("document.querySelector('input[name=email]')")) << d.script("return document.body.innerText");
  EXPECT_TRUE(portal.esperar_pedidos("POST", "/api/auth/logout", 1));
  EXPECT_TRUE(fotografar(tela, "8-saiu"));
  d.fechar_sessao();
}

}  // namespace
}  // namespace orvan::teste
