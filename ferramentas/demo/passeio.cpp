// orvan-demo-passeio: a scripted tour through the real demo launcher, for a
// machine without a display (make run under Xvfb). WebKitWebDriver starts
// the launcher; with --publicado the launcher first replaces itself with
// that published file and starts it, and the tour starts the new one. Then
// it signs in, waits for the update, plays, saves a setting, signs out,
// signs in with Google through orvan-demo-navegador (the profile's system
// browser), signs out and tries the suspended account, saving a screenshot
// of each screen.
//   orvan-demo-passeio --launcher FILE --portal ORIGIN --fotos FOLDER [--publicado FILE]
// Runs inside an X display and a D-Bus session with a Secret Service.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

std::string ler(const fs::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Running processes whose executable is `arquivo`.
std::vector<pid_t> processos_de(const fs::path& arquivo) {
  std::vector<pid_t> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    if (fs::read_symlink(e.path() / "exe", ec) == arquivo) r.push_back(static_cast<pid_t>(std::stol(nome)));
  }
  return r;
}

std::vector<std::string> argumentos_de(pid_t pid) {
  std::vector<std::string> r;
  std::istringstream s(ler(fs::path("/proc") / std::to_string(pid) / "cmdline"));
  for (std::string a; std::getline(s, a, '\0');) r.push_back(a);
  return r;
}

// Polls `condicao` every 100 ms until it holds; false after `prazo`.
bool ate(std::chrono::seconds prazo, const std::function<bool()>& condicao) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= fim) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// The profile's system browser is orvan-demo-navegador: a desktop entry in
// the profile's data folder, the default for http in its mimeapps.list.
bool instalar_navegador(const fs::path& perfil, const fs::path& navegador) {
  std::string exec;
  // Exec's quoting: a quoted argument escapes these four, and "%" is doubled.
  for (char c : navegador.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
    exec += c;
    if (c == '%') exec += '%';
  }
  std::error_code ec;
  fs::create_directories(perfil / "dados" / "applications", ec);
  std::ofstream(perfil / "dados" / "applications" / "orvan-demo-navegador.desktop")
      << "[Desktop Entry]\nType=Application\nName=orvan-demo-navegador\nNoDisplay=true\nExec=\"" << exec
      << "\" %u\nMimeType=x-scheme-handler/http;\n";
  std::ofstream(perfil / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=orvan-demo-navegador.desktop\n";
  return fs::exists(navegador);
}

// The launcher at `launcher`, started by the driver's session, finds the
// published one, puts it in its place, starts it and ends: the session
// drops, the old process goes, a new one started with --depois-de and the
// old one's id runs the file, says in the log that it matches the
// publication and installs the game. The new one is not driven, so the tour
// ends it to start a session of its own. With the game served slowly it is
// ended once it has checked itself, in the middle of the game's download:
// the driven session resumes that download, and its band shows it.
bool trocar_de_launcher(orvan::ferramentas::WebDriver& d, const fs::path& launcher, const fs::path& publicado,
                        const fs::path& log, bool download_lento) {
  // The log names each line's process: the old one says it started the new one.
  static const std::regex kAberto(R"(\[(\d+)\] \[atualizacao\] launcher novo aberto; este encerra)");
  std::smatch m;
  std::string texto;
  if (!ate(60s, [&] { return std::regex_search(texto = ler(log), m, kAberto); })) {
    std::cout << "passeio: o launcher nao abriu um launcher novo" << std::endl;
    d.fechar_sessao();
    return false;
  }
  const pid_t antigo = static_cast<pid_t>(std::stol(m[1].str()));
  const bool caiu = ate(30s, [&] {
    const json r = d.pedir("GET", "/session/" + d.id + "/url");
    return !r.contains("value") || !r["value"].is_string();
  });
  const bool saiu = ate(15s, [&] { return !fs::exists(fs::path("/proc") / std::to_string(antigo) / "exe"); });
  pid_t novo = 0;
  ate(15s, [&] {
    for (pid_t p : processos_de(launcher))
      if (p != antigo) novo = p;
    return novo != 0;
  });
  const auto args = novo ? argumentos_de(novo) : std::vector<std::string>{};
  const bool depois_do_antigo = args.size() == 3 && args[1] == "--depois-de" && args[2] == std::to_string(antigo);
  // The new process answers: it checks itself against the publication and
  // updates the game.
  const bool respondeu = ate(90s, [&] {
    const std::string texto = ler(log);
    const size_t aberto = texto.find("launcher novo aberto; este encerra");
    return aberto != std::string::npos && texto.find("launcher confere com o publicado", aberto) != std::string::npos &&
           (download_lento || texto.find("[atualizacao] faixa: Atualizado", aberto) != std::string::npos);
  });
  const bool igual = ler(launcher) == ler(publicado) && !ler(publicado).empty();
  std::cout << "passeio: launcher antigo " << antigo << (caiu ? " largou a sessao" : " NAO largou a sessao")
            << (saiu ? " e encerrou" : " e NAO encerrou") << "; launcher novo " << novo
            << (depois_do_antigo ? " (--depois-de " + std::to_string(antigo) + ")" : " SEM --depois-de do antigo")
            << (respondeu ? ", respondeu no log" : ", NAO respondeu no log")
            << (igual ? "; arquivo igual ao publicado" : "; arquivo DIFERE do publicado") << std::endl;
  if (novo) {
    kill(novo, SIGTERM);
    ate(15s, [&] { return !fs::exists(fs::path("/proc") / std::to_string(novo) / "exe"); });
  }
  d.fechar_sessao();
  return caiu && saiu && depois_do_antigo && respondeu && igual;
}

}  // namespace

int main(int argc, char** argv) {
  std::string launcher_texto, portal, fotos_texto, publicado;
  bool download_lento = false;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (k == "--download-lento") {
      download_lento = true;
      continue;
    }
    if (i + 1 >= argc) break;
    const char* v = argv[++i];
    if (k == "--launcher")
      launcher_texto = v;
    else if (k == "--portal")
      portal = v;
    else if (k == "--fotos")
      fotos_texto = v;
    else if (k == "--publicado")
      publicado = v;
  }
  if (launcher_texto.empty() || portal.empty() || fotos_texto.empty()) {
    std::cerr << "uso: orvan-demo-passeio --launcher ARQUIVO --portal ORIGEM --fotos PASTA [--publicado ARQUIVO]"
                 " [--download-lento]\n";
    return 2;
  }
  std::error_code ec;
  const fs::path launcher = fs::weakly_canonical(launcher_texto, ec);
  const fs::path fotos = fotos_texto;
  // A profile of its own: no session, settings or update record from earlier runs.
  const fs::path perfil = fotos / "perfil";
  fs::remove_all(fotos, ec);
  fs::create_directories(perfil / "dados", ec);
  fs::create_directories(perfil / "config", ec);
  setenv("XDG_DATA_HOME", (perfil / "dados").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (perfil / "config").c_str(), 1);
  setenv("LC_ALL", "pt_BR.UTF-8", 1);
  setenv("GDK_BACKEND", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  auto exe = orvan::plataforma::executavel_atual();
  const fs::path navegador = (exe.ok() ? exe.valor().parent_path() : fs::path(".")) / "orvan-demo-navegador";
  if (!instalar_navegador(perfil, navegador)) std::cerr << "passeio: sem " << navegador << "\n";
  const fs::path log = perfil / "dados" / "com.orvan.launcher" / "logs" / "launcher.log";

  const int porta = orvan::ferramentas::porta_livre();
  auto driver = orvan::plataforma::iniciar_solto({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(porta)});
  if (!driver.ok()) {
    std::cerr << "passeio: WebKitWebDriver nao abriu: " << driver.erro() << "\n";
    return 1;
  }
  orvan::ferramentas::WebDriver d(porta);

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

  // The splash window stays above the main one until the hand-over, which
  // each launcher process logs once.
  auto trocas_de_splash = [&] {
    const std::string texto = ler(log);
    size_t n = 0;
    for (size_t i = texto.find("[splash] troca aos"); i != std::string::npos;
         i = texto.find("[splash] troca aos", i + 1))
      ++n;
    return n;
  };
  size_t trocas = trocas_de_splash();
  json criada = d.abrir_sessao(launcher.string());
  if (!d.id.empty() && !publicado.empty()) {
    const bool trocou = trocar_de_launcher(d, launcher, publicado, log, download_lento);
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
    std::cout << "passeio: " << s << "s 0-launcher-novo" << (trocou ? " ok" : " FALHOU") << std::endl;
    if (!trocou) ++falhas;
    trocas = trocas_de_splash();
    criada = d.abrir_sessao(launcher.string());
  }

  if (!d.id.empty()) {
    auto entrar = [&](const std::string& email, const std::string& senha) {
      d.digitar("input[name=email]", email);
      d.digitar("input[name=senha]", senha);
      d.clicar("[data-acao=entrar]");
    };
    if (passo("1-entrar", d.esperar("document.querySelector('[data-tela=entrada]') && "
                                    "document.querySelector('input[name=email]')") &&
                              ate(30s, [&] { return trocas_de_splash() > trocas; })))
      entrar("ativa@demo.orvan", "orvan-ativa-1");
    if (passo("2-conta", d.esperar("document.querySelector('[data-tela=conta]')"))) {
      // The band measures the game's download: its speed and the time left.
      if (download_lento)
        passo("3-baixando", d.esperar("/faltam/.test(document.querySelector('.faixa-ritmo')?.textContent ?? '')", 60s));
      passo("4-atualizado", d.esperar("document.querySelector('.faixa').dataset.estado === 'atualizado'", 90s));
      d.clicar("[data-acao=jogar]");
      passo("5-jogando", d.esperar("document.querySelector('[data-acao=jogar]').disabled", 15s));
      passo("6-jogo-fechou", d.esperar("!document.querySelector('[data-acao=jogar]').disabled", 30s));
      d.clicar("[data-acao=configuracoes]");
      const bool aberto = d.esperar("document.querySelector('[data-acao=salvar]')");
      d.script(
          "const r = document.querySelector('[aria-labelledby=rot-geral]');"
          "if (r) { r.value = 37; r.dispatchEvent(new Event('input')); }");
      passo("7-configuracoes", aberto);
      d.clicar("[data-acao=salvar]");
      const fs::path config = perfil / "config" / "VARK" / "OrvAN" / "config.json";
      passo("8-configuracao-salva", ate(10s, [&] {
              const std::string texto = ler(config);
              return texto.find("\"master\": 37") != std::string::npos ||
                     texto.find("\"master\":37") != std::string::npos;
            }));
      d.script(
          "const b = document.querySelector('[data-acao=fechar-dialogo], .dialogo [data-acao=cancelar]');"
          "if (b) b.click();");
      d.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
      d.clicar("[data-acao=sair]");
      passo("9-saiu", d.esperar("document.querySelector('input[name=email]')"));
    }
    // Google: the launcher opens the consent page in the profile's browser,
    // which presses "Allow" and goes back to the launcher's loopback port.
    d.clicar("[data-provedor=google]");
    if (passo("10-google", d.esperar("document.querySelector('[data-tela=conta] .mensagem.email') && "
                                     "document.querySelector('[data-tela=conta] .mensagem.email').textContent.trim() "
                                     "=== 'google@demo.orvan'"))) {
      d.clicar("[data-acao=sair]");
      d.esperar("document.querySelector('input[name=email]')");
    }
    entrar("suspensa@demo.orvan", "orvan-suspensa-1");
    passo("11-suspensa", d.esperar("document.querySelector('[data-tela=entrada] .mensagem.erro').textContent.trim() "
                                   "=== 'Esta conta está suspensa.'"));
    d.fechar_sessao();
  } else {
    std::cerr << "passeio: a sessao do WebDriver nao abriu: " << criada.dump() << "\n";
    ++falhas;
  }
  kill(static_cast<pid_t>(driver.valor()), SIGTERM);
  waitpid(static_cast<pid_t>(driver.valor()), nullptr, 0);
  std::cout << "passeio: perfil (log, configuracao do jogo) em " << perfil.string() << "\n"
            << "passeio: relatorio do jogo substituto em " << (launcher.parent_path() / "jogo-demo.relatorio")
            << std::endl;
  return falhas == 0 ? 0 : 1;
}
