// orvan-demo-passeio: a scripted tour through the real demo launcher, for a
// machine without a display (make run under Xvfb). WebKitWebDriver starts
// the launcher; the tour signs in, waits for the update, plays, saves a
// setting and signs out, saving a screenshot of each screen.
//   orvan-demo-passeio --launcher FILE --portal ORIGIN --fotos FOLDER
// Runs inside an X display and a D-Bus session with a Secret Service.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "plataforma/processos.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
constexpr const char* kElemento = "element-6066-11e4-a52e-4f735466cecf";

// A port free now: bound to 0 and closed again, for WebKitWebDriver to take.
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

class Driver {
 public:
  explicit Driver(int porta) : c_("127.0.0.1", porta) { c_.set_read_timeout(60, 0); }
  json pedir(const std::string& metodo, const std::string& caminho, const json& corpo = json::object()) {
    auto r = metodo == "GET"      ? c_.Get(caminho)
             : metodo == "DELETE" ? c_.Delete(caminho)
                                  : c_.Post(caminho, corpo.dump(), "application/json");
    if (!r) return json{{"erro_http", httplib::to_string(r.error())}};
    return json::parse(r->body, nullptr, false);
  }
  json script(const std::string& codigo) {
    return pedir("POST", "/session/" + id + "/execute/sync", {{"script", codigo}, {"args", json::array()}})["value"];
  }
  bool esperar(const std::string& condicao, std::chrono::seconds prazo = 30s) {
    const auto fim = std::chrono::steady_clock::now() + prazo;
    do {
      if (script("return !!(" + condicao + ")") == true) return true;
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < fim);
    return false;
  }
  bool clicar(const std::string& css) {
    auto e = pedir("POST", "/session/" + id + "/element", {{"using", "css selector"}, {"value", css}})["value"];
    if (!e.is_object() || !e.contains(kElemento)) return false;
    return pedir("POST", "/session/" + id + "/element/" + e[kElemento].get<std::string>() + "/click")["value"] ==
           nullptr;
  }
  bool digitar(const std::string& css, const std::string& texto) {
    auto e = pedir("POST", "/session/" + id + "/element", {{"using", "css selector"}, {"value", css}})["value"];
    if (!e.is_object() || !e.contains(kElemento)) return false;
    return pedir("POST", "/session/" + id + "/element/" + e[kElemento].get<std::string>() + "/value",
                 {{"text", texto}})["value"] == nullptr;
  }
  // The X display's pixels (WebDriver's own screenshot waits tens of seconds
  // per picture under Xvfb here).
  static bool fotografar(const fs::path& arquivo) {
    const char* tela = std::getenv("DISPLAY");
    if (!tela) return false;
    auto r = orvan::plataforma::executar_e_esperar(
        {"/usr/bin/import", "-display", tela, "-window", "root", "-crop", "900x600+190+100", arquivo.string()});
    return r.ok() && r.valor() == 0;
  }
  std::string id;

 private:
  httplib::Client c_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string launcher, portal, fotos_texto;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--launcher")
      launcher = argv[i + 1];
    else if (k == "--portal")
      portal = argv[i + 1];
    else if (k == "--fotos")
      fotos_texto = argv[i + 1];
  }
  if (launcher.empty() || portal.empty() || fotos_texto.empty()) {
    std::cerr << "uso: orvan-demo-passeio --launcher ARQUIVO --portal ORIGEM --fotos PASTA\n";
    return 2;
  }
  const fs::path fotos = fotos_texto;
  // A profile of its own: no session, settings or update record from earlier runs.
  const fs::path perfil = fotos / "perfil";
  std::error_code ec;
  fs::remove_all(fotos, ec);
  fs::create_directories(perfil / "dados", ec);
  fs::create_directories(perfil / "config", ec);
  setenv("XDG_DATA_HOME", (perfil / "dados").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (perfil / "config").c_str(), 1);
  setenv("LC_ALL", "pt_BR.UTF-8", 1);
  setenv("GDK_BACKEND", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");

  const int porta = porta_livre();
  auto driver = orvan::plataforma::iniciar_solto({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)});
  if (!driver.ok()) {
    std::cerr << "passeio: WebKitWebDriver nao abriu: " << driver.erro() << "\n";
    return 1;
  }
  Driver d(porta);
  json criada;
  const auto prazo = std::chrono::steady_clock::now() + 20s;
  do {
    criada =
        d.pedir("POST", "/session",
                {{"capabilities",
                  {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", launcher}, {"args", json::array()}}}}}}}});
    if (criada.contains("erro_http")) std::this_thread::sleep_for(200ms);
  } while (criada.contains("erro_http") && std::chrono::steady_clock::now() < prazo);

  int falhas = 0;
  const auto inicio = std::chrono::steady_clock::now();
  auto passo = [&](const std::string& nome, bool ok) {
    const fs::path foto = fotos / (nome + ".png");
    const bool fotografado = !d.id.empty() && d.fotografar(foto);
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
    std::cout << "passeio: " << s << "s " << nome << (ok ? " ok" : " FALHOU")
              << (fotografado ? " -> " + foto.string() : "") << std::endl;
    if (!ok) ++falhas;
    return ok;
  };

  if (criada.contains("value") && criada["value"].contains("sessionId")) {
    d.id = criada["value"]["sessionId"];
    if (passo("1-entrar", d.esperar("document.querySelector('[data-tela=entrada]') && "
                                    "document.querySelector('input[name=email]')"))) {
      d.digitar("input[name=email]", "ativa@demo.orvan");
      d.digitar("input[name=senha]", "orvan-ativa-1");
      d.clicar("[data-acao=entrar]");
    }
    if (passo("2-conta", d.esperar("document.querySelector('[data-tela=conta]')"))) {
      passo("3-atualizado", d.esperar("document.querySelector('.faixa').dataset.estado === 'atualizado'", 90s));
      d.clicar("[data-acao=jogar]");
      passo("4-jogando", d.esperar("document.querySelector('[data-acao=jogar]').disabled", 15s));
      passo("5-jogo-fechou", d.esperar("!document.querySelector('[data-acao=jogar]').disabled", 30s));
      d.clicar("[data-acao=configuracoes]");
      const bool aberto = d.esperar("document.querySelector('[data-acao=salvar]')");
      d.script(
          "const r = document.querySelector('[aria-labelledby=rot-geral]');"
          "if (r) { r.value = 37; r.dispatchEvent(new Event('input')); }");
      passo("6-configuracoes", aberto);
      d.clicar("[data-acao=salvar]");
      const fs::path config = perfil / "config" / "VARK" / "OrvAN" / "config.json";
      bool gravado = false;
      for (int i = 0; i < 50 && !gravado; ++i) {
        std::ifstream f(config);
        std::string texto((std::istreambuf_iterator<char>(f)), {});
        gravado = texto.find("\"master\": 37") != std::string::npos || texto.find("\"master\":37") != std::string::npos;
        if (!gravado) std::this_thread::sleep_for(200ms);
      }
      passo("7-configuracao-salva", gravado);
      d.script(
          "const b = document.querySelector('[data-acao=fechar-dialogo], .dialogo [data-acao=cancelar]');"
          "if (b) b.click();");
      d.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
      d.clicar("[data-acao=sair]");
      passo("8-saiu", d.esperar("document.querySelector('input[name=email]')"));
    }
    d.pedir("DELETE", "/session/" + d.id);
  } else {
    std::cerr << "passeio: a sessao do WebDriver nao abriu: " << criada.dump() << "\n";
    ++falhas;
  }
  kill(static_cast<pid_t>(driver.valor()), SIGTERM);
  waitpid(static_cast<pid_t>(driver.valor()), nullptr, 0);
  std::cout << "passeio: perfil (log, configuracao do jogo) em " << perfil.string() << "\n"
            << "passeio: relatorio do jogo substituto em " << (fs::path(launcher).parent_path() / "jogo-demo.relatorio")
            << std::endl;
  return falhas == 0 ? 0 : 1;
}
