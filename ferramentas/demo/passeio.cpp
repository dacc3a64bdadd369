// orvan-demo-passeio: a scripted tour through the real demo launcher, for a
// machine without a display (make run under Xvfb). WebKitWebDriver starts
// the launcher; the tour signs in, waits for the update, plays, saves a
// setting and signs out, saving a screenshot of each screen.
//   orvan-demo-passeio --launcher FILE --portal ORIGIN --fotos FOLDER
// Runs inside an X display and a D-Bus session with a Secret Service.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "comum/webdriver.hpp"
#include "plataforma/processos.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The X display's pixels (WebDriver's own screenshot waits tens of seconds
// per picture under Xvfb here).
bool fotografar(const fs::path& arquivo) {
  const char* tela = std::getenv("DISPLAY");
  if (!tela) return false;
  auto r = orvan::plataforma::executar_e_esperar(
      {"/usr/bin/import", "-display", tela, "-window", "root", "-crop", "900x600+190+100", arquivo.string()});
  return r.ok() && r.valor() == 0;
}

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

  const int porta = orvan::ferramentas::porta_livre();
  auto driver = orvan::plataforma::iniciar_solto({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)});
  if (!driver.ok()) {
    std::cerr << "passeio: WebKitWebDriver nao abriu: " << driver.erro() << "\n";
    return 1;
  }
  orvan::ferramentas::WebDriver d(porta);
  const json criada = d.abrir_sessao(launcher);

  int falhas = 0;
  const auto inicio = std::chrono::steady_clock::now();
  auto passo = [&](const std::string& nome, bool ok) {
    const fs::path foto = fotos / (nome + ".png");
    const bool fotografado = !d.id.empty() && fotografar(foto);
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
    std::cout << "passeio: " << s << "s " << nome << (ok ? " ok" : " FALHOU")
              << (fotografado ? " -> " + foto.string() : "") << std::endl;
    if (!ok) ++falhas;
    return ok;
  };

  if (!d.id.empty()) {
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
    d.fechar_sessao();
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
