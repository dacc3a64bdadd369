// The real launcher (built with automation allowed) driven by WebKitWebDriver
// over the W3C WebDriver protocol on 127.0.0.1: the main page runs from the
// app's origin, reaches the core through the bridge, cannot leave its origin
// and cannot fetch from the network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "nucleo/casco.hpp"
#include "tela_virtual.hpp"

namespace orvan::teste {
namespace {

// A loopback port nobody holds right now: the driver takes it a moment later.
// A fixed port collided with other runs of this test on the same machine.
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

class Sessao {
 public:
  explicit Sessao(httplib::Client& c) : c_(c) {}
  Json pedir(const std::string& metodo, const std::string& caminho, const Json& corpo = Json::object()) {
    auto r = metodo == "GET" ? c_.Get(caminho) : c_.Post(caminho, corpo.dump(), "application/json");
    if (!r) return Json{{"erro_http", httplib::to_string(r.error())}};
    return Json::parse(r->body, nullptr, false);
  }
  Json script(const std::string& codigo, bool assincrono = false) {
    return pedir("POST", "/session/" + id + (assincrono ? "/execute/async" : "/execute/sync"),
                 {{"script", codigo}, {"args", Json::array()}})["value"];
  }
  std::string id;

 private:
  httplib::Client& c_;
};

TEST(WebDriver, APaginaPrincipalFalaComONucleoENaoSaiDaOrigem) {
  TelaVirtual tela;
  ASSERT_FALSE(tela.display().empty());
  const int porta = porta_livre();
  ASSERT_NE(porta, 0);
  PastaTemporaria pasta;
  for (const char* p : {"dados", "config", "casa"}) std::filesystem::create_directories(pasta / p);
  ProcessoFilho driver({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)},
                       {{"DISPLAY", tela.display()},
                        {"GDK_BACKEND", "x11"},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"XDG_DATA_HOME", (pasta / "dados").string()},
                        {"XDG_CONFIG_HOME", (pasta / "config").string()},
                        {"HOME", (pasta / "casa").string()}});
  httplib::Client c("127.0.0.1", porta);
  c.set_read_timeout(60, 0);
  Sessao s(c);
  // The driver listens once it has started; the session starts the launcher.
  Json criada;
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  do {
    criada = s.pedir("POST", "/session",
                     {{"capabilities",
                       {{"alwaysMatch",
                         {{"webkitgtk:browserOptions",
                           {{"binary", binario("orvan-launcher-automacao")}, {"args", Json::array()}}}}}}}});
  } while (criada.contains("erro_http") && std::chrono::steady_clock::now() < prazo);
  ASSERT_TRUE(criada.contains("value") && criada["value"].contains("sessionId")) << criada.dump();
  s.id = criada["value"]["sessionId"];

  EXPECT_EQ(s.pedir("GET", "/session/" + s.id + "/url")["value"], "orvan://app/index.html");
  EXPECT_EQ(s.script("const fim = arguments[0]; window.__ORVAN_PONTE__.invoke('registrar_da_tela', "
                     "{texto: '[tela] pelo webdriver'}).then(v => fim(['ok', v]), e => fim(['erro', e]))",
                     true),
            Json::parse(R"(["ok",null])"));
  EXPECT_EQ(s.script("const fim = arguments[0]; window.__ORVAN_PONTE__.invoke('nao_existe', {})"
                     ".then(v => fim(['ok', v]), e => fim(['erro', e]))",
                     true),
            Json::parse(R"(["erro","comando nao_existe nao existe"])"));
  // The policy keeps the page off the network; navigation away is refused.
  EXPECT_EQ(s.script("const fim = arguments[0]; fetch('http://127.0.0.1:" + std::to_string(porta) +
                         "/status').then(() => fim('buscou'), () => fim('bloqueado'))",
                     true),
            "bloqueado");
  s.script("location.href = 'http://127.0.0.1:" + std::to_string(porta) + "/status'");
  EXPECT_EQ(s.script("return location.href"), "orvan://app/index.html");
  EXPECT_NE(ler_arquivo(pasta / "dados" / "com.orvan.launcher" / "logs" / "launcher.log").find("[tela] pelo webdriver"),
            std::string::npos);
}

}  // namespace
}  // namespace orvan::teste
