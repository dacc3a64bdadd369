// The launcher from start to close under Wine, against the stand-in WebView2
// runtime installed into the tests' own prefix. The stand-in plays the pages
// (the lines each test writes) and records what the shell did; the shell's
// real windows, core, log, message box and exit code are the launcher's own.
#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>

#include "apoio/portal_falso.hpp"
#include "apoio/processo_filho.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "casco_comum/recursos.hpp"
#include "casco_webview2/runtime.hpp"
#include "lancamento.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kRotaEmbutida =
    std::string("[janela] WebView2 pelo carregador embutido, canal Stable, versao ") + kVersaoDoRuntime;
const std::string kRotaDoCarregador =
    std::string("[janela] WebView2 pelo WebView2Loader.dll, canal escolhido pelo WebView2Loader.dll, versao ") +
    kVersaoDoRuntime;

std::string texto_das_vistas_que_falharam(const std::string& hresult) {
  return "o WebView2 nao abriu as janelas do launcher (erro " + hresult +
         "); abra o launcher de novo e, se repetir, reinstale o Microsoft Edge WebView2 Runtime pelo site da "
         "Microsoft";
}
constexpr char kWebView2Parou[] =
    "o WebView2 parou de funcionar duas vezes; abra o launcher de novo e, se repetir, reinstale o Microsoft Edge "
    "WebView2 Runtime pelo site da Microsoft";

// The shortest pages that reach the end: the splash shows itself, the main
// page reports ready, waits to be shown and closes its window.
constexpr char kPaginasCurtas[] =
    "splash chamar splash_pronto\n"
    "main chamar tela_pronta\n"
    "main esperar_visivel\n"
    "main chamar __janela__:fechar\n";

std::string fnv(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string tipo_pela_extensao(const std::string& caminho) {
  static const std::map<std::string, std::string> tipos = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".ttf", "font/ttf"},
  };
  auto it = tipos.find(fs::path(caminho).extension().string());
  return it == tipos.end() ? "?" : it->second;
}

// Every view's settings were put before its page was asked for: browser keys,
// pinch zoom and swipe off, and nothing of a developer's build on.
void conferir_ajustes(const Execucao& e) {
  const std::map<std::string, bool> esperados = {
      {"AreBrowserAcceleratorKeysEnabled", false},
      {"IsPinchZoomEnabled", false},
      {"IsSwipeNavigationEnabled", false},
      {"AreDevToolsEnabled", false},
      {"AreDefaultContextMenusEnabled", false},
      {"AreHostObjectsAllowed", false},
      {"IsZoomControlEnabled", false},
      {"IsWebMessageEnabled", true},
  };
  std::set<int> vistas;
  for (const Json& l : e.linhas("navegar")) vistas.insert(l["n"].get<int>());
  ASSERT_FALSE(vistas.empty());
  for (int n : vistas) {
    const size_t navegou = e.indice("navegar", "", {{"n", n}});
    for (const auto& [nome, valor] : esperados) {
      const size_t i = e.indice("ajuste", "", {{"n", n}, {"nome", nome}});
      ASSERT_NE(i, std::string::npos) << "vista " << n << " sem " << nome;
      EXPECT_LT(i, navegou) << nome;
      EXPECT_EQ(e.registro[i]["valor"], valor) << "vista " << n << " " << nome;
    }
  }
}

class Vistas : public ::testing::Test {
 protected:
  void SetUp() override { limpar_runtimes(); }
  PastaTemporaria pasta;
};

// The whole start against the fake portal and update folder: the splash
// appears after splash_pronto, the main page loads after it, every packed
// asset comes from the shell with its type and policy, the commands are
// answered, the update run's channel and the game's event arrive, the
// browser's keys reach the page, and closing from the page ends with 0.
TEST_F(Vistas, DoInicioAoFechamentoPelaPagina) {
  RuntimeInstalado runtime;
  fs::create_directories(pasta / "servido" / "update");
  ServidorDeAtualizacao atualizacao(pasta / "servido", ORVAN_PORTA_DA_ATUALIZACAO_DAS_VISTAS);
  PortalFalso portal(ORVAN_PORTA_DO_PORTAL_DAS_VISTAS);
  portal.responder(
      "POST", "/api/auth/login",
      {.corpo = R"({"pending":false})", .set_cookie = {"orvan_conta=cookie-das-vistas-5d2; Path=/; HttpOnly"}});
  portal.responder("POST", "/api/auth/logout", {.status = 204});
  // A session a killed run left in the prefix's Credential Manager is not
  // recognised, so the start sees none either way.
  portal.responder("GET", "/api/session", {.corpo = R"({"user":null})"});
  portal.responder("GET", kRotaDoEstado, {.corpo = R"({"players":77,"phaseLabel":"Beta"})"});
  portal.dar_bilhete("bilhete-das-vistas-81c");

  std::string paginas =
      "splash chamar idioma_da_tela\n"
      "splash esperar\n"
      "splash chamar splash_pronto\n"
      "splash esperar\n";
  for (const auto& r : casco_comum::recursos_compilados()) paginas += "main recurso " + std::string(r.caminho) + "\n";
  paginas +=
      "main recurso /nao-existe.js\n"
      "main chamar idioma_da_tela\n"
      "main esperar\n"
      "main chamar atualizar_jogo {\"canal\":@CANAL@}\n"
      "main chamar sessao\n"
      "main esperar\n"
      "main chamar tela_pronta\n"
      "main esperar\n"
      "main esperar_visivel\n"
      "main chamar entrar {\"email\":\"ana@exemplo.com\",\"senha\":\"Senha-das-Vistas-9\"}\n"
      "main esperar\n"
      "main chamar estado\n"
      "main esperar\n"
      "main esperar_script .resposta(2,\n"
      "main tecla F5\n"
      "main tecla Ctrl+P\n"
      "main navegar https://exemplo.com/\n"
      "main nova_janela\n"
      "main chamar jogar\n"
      "main esperar\n"
      "main esperar_script \"jogo-fechou\"\n"
      "main chamar __janela__:minimizar\n"
      "main esperar\n"
      "main sistema restaurar\n"
      "main esperar_visivel\n"
      "main chamar sair\n"
      "main esperar\n"
      "main chamar __janela__:fechar\n";
  const auto e =
      lancar(pasta, {.programa = "orvan-launcher-vistas",
                     .controle = paginas,
                     .arquivos_ao_lado = {{fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe", "ORVAN.exe"}},
                     // The stand-in game confirms its ticket and ends at once with 3.
                     .textos_ao_lado = {{"jogo-demo.conf", "fim=codigo:3\nportal=" + portal.origem() + "\n"}}});
  ASSERT_TRUE(e.codigo) << e.log;
  EXPECT_EQ(*e.codigo, 0) << e.log;
  EXPECT_FALSE(e.caixa) << *e.caixa;
  EXPECT_EQ(e.vezes_no_log(kRotaEmbutida), 1u) << e.log;

  // The runtime's own entry point, from the installed folder, for our user data.
  const auto entradas = e.linhas("entrada");
  ASSERT_EQ(entradas.size(), 1u);
  EXPECT_EQ(entradas[0]["nome"], "CreateWebViewEnvironmentWithOptionsInternal");
  EXPECT_EQ(entradas[0]["tipo"], 0);
  EXPECT_EQ(fs::path(entradas[0]["dll"].get<std::string>()),
            runtime.pasta() / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  EXPECT_EQ(fs::path(entradas[0]["dados"].get<std::string>()), pasta / "local" / "com.orvan.launcher" / "EBWebView");
  conferir_ajustes(e);

  // Every packed asset as built, with its type and the policy; an unknown path is 404 with the policy too.
  const std::string politica = casco_comum::politica_de_seguranca();
  for (const auto& r : casco_comum::recursos_compilados()) {
    const size_t i = e.indice("recurso", "main",
                              {{"uri", std::string("https://orvan.localhost") + r.caminho}, {"documento", false}});
    ASSERT_NE(i, std::string::npos) << r.caminho;
    const Json& l = e.registro[i];
    EXPECT_EQ(l.value("status", 0), 200) << r.caminho;
    EXPECT_EQ(l["cabecalhos"].value("Content-Type", ""), tipo_pela_extensao(r.caminho)) << r.caminho;
    EXPECT_EQ(l["cabecalhos"].value("Content-Security-Policy", ""), politica) << r.caminho;
    EXPECT_EQ(l["cabecalhos"].value("X-Content-Type-Options", ""), "nosniff") << r.caminho;
    EXPECT_EQ(l["fnv"], fnv(ler_arquivo(fs::path(ORVAN_PAGINA_PACOTE) / std::string(r.caminho).substr(1))))
        << r.caminho;
  }
  const size_t inexistente = e.indice("recurso", "main", {{"uri", "https://orvan.localhost/nao-existe.js"}});
  ASSERT_NE(inexistente, std::string::npos);
  EXPECT_EQ(e.registro[inexistente]["status"], 404);
  EXPECT_EQ(e.registro[inexistente]["cabecalhos"].value("Content-Security-Policy", ""), politica);
  for (const char* vista : {"splash", "main"}) {
    const size_t doc = e.indice("recurso", vista, {{"documento", true}});
    ASSERT_NE(doc, std::string::npos) << vista;
    EXPECT_EQ(e.registro[doc]["status"], 200);
  }

  // The order of the start: splash shown after splash_pronto, the main page
  // asked for after that, the main window shown after tela_pronta, then the
  // splash closed.
  const size_t splash_pronto = e.indice("chamada", "splash", {{"nome", "splash_pronto"}});
  const size_t splash_visivel = e.indice("visivel", "splash", {{"valor", true}});
  const size_t main_navegou = e.indice("navegar", "main");
  const size_t tela_pronta = e.indice("chamada", "main", {{"nome", "tela_pronta"}});
  const size_t main_visivel = e.indice("visivel", "main", {{"valor", true}});
  const size_t splash_fechou = e.indice("fechou", "splash");
  ASSERT_NE(splash_visivel, std::string::npos);
  ASSERT_NE(main_visivel, std::string::npos);
  EXPECT_LT(splash_pronto, splash_visivel);
  EXPECT_LT(splash_visivel, main_navegou);
  EXPECT_LT(tela_pronta, main_visivel);
  EXPECT_LT(main_visivel, splash_fechou);

  // The commands' answers.
  for (const auto& [vista, nome] : std::vector<std::pair<std::string, std::string>>{{"splash", "idioma_da_tela"},
                                                                                    {"splash", "splash_pronto"},
                                                                                    {"main", "idioma_da_tela"},
                                                                                    {"main", "tela_pronta"},
                                                                                    {"main", "sessao"},
                                                                                    {"main", "sair"}}) {
    const auto r = e.resposta(vista, nome);
    ASSERT_TRUE(r) << vista << " " << nome;
    EXPECT_TRUE(r->contains("ok")) << nome << ": " << r->dump();
  }
  const auto idioma = e.resposta("main", "idioma_da_tela");
  EXPECT_TRUE(idioma->value("ok", "") == "pt" || idioma->value("ok", "") == "en" || idioma->value("ok", "") == "es");
  const auto conta = e.resposta("main", "entrar");
  ASSERT_TRUE(conta && conta->contains("ok")) << (conta ? conta->dump() : "");
  EXPECT_EQ((*conta)["ok"].value("email", ""), "ana@exemplo.com");
  ASSERT_EQ(portal.pedidos("POST", "/api/auth/login").size(), 1u);
  EXPECT_EQ(*e.resposta("main", "estado"), Json::parse(R"({"ok":{"players":77,"fase":"Beta"}})"));
  EXPECT_EQ(*e.resposta("main", "jogar"), Json::parse(R"({"ok":"com_bilhete"})"));
  EXPECT_EQ(portal.bilhetes_confirmados(), std::vector<std::string>{"bilhete-das-vistas-81c"});

  // The update run's channel: its messages in order on the page's first
  // channel, the last one the command's answer.
  const auto canal = e.linhas("canal", "main");
  ASSERT_FALSE(canal.empty());
  // The bridge went in before the page had a name: found by the view's number.
  const size_t ponte = e.indice("ponte", "", {{"n", e.linhas("navegar", "main").at(0)["n"]}});
  ASSERT_NE(ponte, std::string::npos);
  const uint32_t base = e.registro[ponte]["base"];
  for (size_t i = 0; i < canal.size(); ++i) {
    EXPECT_EQ(canal[i]["canal"], base + 1);
    EXPECT_EQ(canal[i]["indice"], i);
  }
  const auto final_ = e.resposta("main", "atualizar_jogo");
  ASSERT_TRUE(final_);
  EXPECT_TRUE((*final_)["ok"].contains("estado")) << final_->dump();
  EXPECT_EQ((*final_)["ok"], canal.back()["mensagem"]);

  // The game's end reaches the page as the event.
  const auto eventos = e.linhas("evento", "main");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0]["nome"], "jogo-fechou");
  EXPECT_EQ(eventos[0]["carga"], Json::parse(R"({"codigo":3})"));
  EXPECT_EQ(e.vezes_no_log("[jogo] a janela nao recebeu o aviso de fim"), 0u) << e.log;

  // The browser's keys went to the page; other origins and new windows stay out.
  for (const Json& l : e.linhas("tecla", "main")) EXPECT_EQ(l["efeito"], "pagina") << l.dump();
  EXPECT_EQ(e.linhas("navegacao_cancelada", "main").size(), 1u);
  ASSERT_EQ(e.linhas("nova_janela", "main").size(), 1u);
  EXPECT_EQ(e.linhas("nova_janela", "main")[0]["tratada"], true);

  // Minimised, the page is hidden; restored, it is shown and gets the keyboard.
  const size_t minimizou = e.indice("chamada", "main", {{"nome", "__janela__:minimizar"}});
  const size_t restaurou = e.indice("sistema", "main", {{"acao", "restaurar"}});
  ASSERT_NE(restaurou, std::string::npos);
  const auto depois = [&](size_t desde, const std::string& o, const Json& com) {
    for (size_t i = desde + 1; i < e.registro.size(); ++i)
      if (e.registro[i].value("o", "") == o && e.registro[i].value("vista", "") == "main" &&
          (com.is_null() || e.registro[i]["valor"] == com))
        return i;
    return std::string::npos;
  };
  const size_t escondeu = depois(minimizou, "visivel", false);
  EXPECT_LT(escondeu, restaurou);
  EXPECT_NE(depois(restaurou, "visivel", true), std::string::npos);
  EXPECT_NE(depois(restaurou, "foco", nullptr), std::string::npos);

  // For information: how long the main window took to appear.
  std::smatch m;
  if (std::regex_search(e.log, m, std::regex(R"(\[splash\] troca aos (\d+) ms)")))
    std::cout << "[ informacao ] janela principal aos " << m[1] << " ms sob o Wine\n";
}

// The loader DLL beside the executable wins over an installed runtime.
TEST_F(Vistas, OCarregadorAoLadoVenceARotaEmbutida) {
  RuntimeInstalado runtime;
  const auto e = lancar(pasta, {.controle = kPaginasCurtas, .carregador_ao_lado = true});
  ASSERT_TRUE(e.codigo);
  EXPECT_EQ(*e.codigo, 0) << e.log;
  EXPECT_EQ(e.vezes_no_log(kRotaDoCarregador), 1u) << e.log;
  const auto entradas = e.linhas("entrada");
  ASSERT_EQ(entradas.size(), 1u);
  EXPECT_EQ(entradas[0]["nome"], "CreateCoreWebView2EnvironmentWithOptions");
  EXPECT_EQ(fs::path(entradas[0]["dll"].get<std::string>()), e.pasta_do_exe / "WebView2Loader.dll");
  conferir_ajustes(e);
}

// A fixed-version runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER: the
// runtime's entry point is told so.
TEST_F(Vistas, RotaEmbutidaPelaPastaFixa) {
  const fs::path fixa = instalar_versao_fixa(pasta / "fixa");
  const auto e =
      lancar(pasta, {.controle = kPaginasCurtas, .ambiente = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", fixa.string()}}});
  ASSERT_TRUE(e.codigo);
  EXPECT_EQ(*e.codigo, 0) << e.log;
  EXPECT_EQ(
      e.vezes_no_log(std::string("[janela] WebView2 pelo carregador embutido, canal fixo, versao ") + kVersaoDoRuntime),
      1u)
      << e.log;
  const auto entradas = e.linhas("entrada");
  ASSERT_EQ(entradas.size(), 1u);
  EXPECT_EQ(entradas[0]["tipo"], 1);
  EXPECT_EQ(fs::path(entradas[0]["dll"].get<std::string>()), fixa / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
}

// No usable runtime: a registry value left by an uninstalled runtime (no
// DLL), and a runtime older than the interfaces the shell calls.
TEST_F(Vistas, SemRuntimeUtilizavelAvisaESaiComUm) {
  struct Caso {
    const char* versao;
    bool com_dll;
    std::string texto;
  };
  const Caso casos[] = {
      {kVersaoDoRuntime, false, casco_webview2::kSemRuntime},
      {"93.0.961.52", true,
       "o Microsoft Edge WebView2 Runtime deste computador (versao 93.0.961.52) e mais antigo que o 94.0.992.31 de que "
       "o launcher precisa; atualize o WebView2 Runtime pelo site da Microsoft e abra o launcher de novo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.versao);
    PastaTemporaria p;
    RuntimeInstalado runtime(HKEY_LOCAL_MACHINE, kCanalEstavel, c.versao, c.com_dll);
    const auto e = lancar(p, {.controle = kPaginasCurtas});
    ASSERT_TRUE(e.codigo);
    EXPECT_EQ(*e.codigo, 1);
    EXPECT_EQ(e.caixa, c.texto);
    EXPECT_EQ(e.vezes_no_log("[abertura] o launcher nao subiu: " + c.texto), 1u) << e.log;
    EXPECT_TRUE(e.linhas("entrada").empty());
  }
}

// Creation that fails after the call was accepted: one retry from a new
// environment, then the box and 1; no retry for ERROR_INVALID_STATE; a retry
// that works goes on to a normal start.
TEST_F(Vistas, CriacaoQueFalhaTentaUmaVezSoEDepoisAvisa) {
  struct Caso {
    const char* controle;
    int entradas;         // calls of the entry point
    bool tentou;          // the retry's line
    int codigo;           // exit code
    const char* hresult;  // in the box, when one is expected
  };
  const Caso casos[] = {
      {"falhar_ambiente 80004005 sempre\n", 2, true, 1, "0x80004005"},
      {"falhar_controlador 80004005 sempre\n", 2, true, 1, "0x80004005"},
      {"falhar_ambiente 8007139f sempre\n", 1, false, 1, "0x8007139f"},
      {"falhar_controlador 8007139f sempre\n", 1, false, 1, "0x8007139f"},
      {"falhar_ambiente 80004005 1\n", 2, true, 0, nullptr},
      {"falhar_controlador 80004005 1\n", 2, true, 0, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.controle);
    PastaTemporaria p;
    RuntimeInstalado runtime;
    const auto e = lancar(p, {.controle = std::string(c.controle) + kPaginasCurtas});
    ASSERT_TRUE(e.codigo) << e.log;
    EXPECT_EQ(*e.codigo, c.codigo) << e.log;
    EXPECT_EQ(e.linhas("entrada").size(), static_cast<size_t>(c.entradas)) << e.log;
    EXPECT_EQ(e.vezes_no_log("[janela] tento de novo com um ambiente novo"), c.tentou ? 1u : 0u) << e.log;
    if (c.hresult) {
      EXPECT_EQ(e.caixa, texto_das_vistas_que_falharam(c.hresult)) << e.log;
      EXPECT_EQ(e.vezes_no_log("[abertura] o launcher nao subiu: " + texto_das_vistas_que_falharam(c.hresult)), 1u)
          << e.log;
    } else {
      EXPECT_FALSE(e.caixa);
      EXPECT_NE(e.indice("visivel", "main", {{"valor", true}}), std::string::npos);
    }
  }
}

// The browser process ending: the line with its kind, the views rebuilt from
// a new environment once, and the end with the box the second time. A page's
// render process ending: that page alone is loaded again.
TEST_F(Vistas, FalhaDeProcessoRefazUmaVezEDepoisFecha) {
  struct Caso {
    std::string paginas;
    std::vector<std::string> linhas;  // in the log, once each
    int entradas;
    int codigo;
    const char* caixa;
  };
  const std::string antes = "splash chamar splash_pronto\nmain chamar idioma_da_tela\nmain esperar\n";
  const std::string depois = "main chamar tela_pronta\nmain esperar_visivel\nmain chamar __janela__:fechar\n";
  const Caso casos[] = {
      {antes + "main processo 0\n" + depois,
       // Every view of the environment reports it; the shell acts on the first.
       {": navegador (0)", "[janela] refaco as vistas com um ambiente novo"},
       2,
       0,
       nullptr},
      {antes + "main processo 0\nmain processo 0\n" + depois,
       {"[janela] refaco as vistas com um ambiente novo",
        "[janela] o navegador do WebView2 caiu de novo; o launcher fecha"},
       2,
       1,
       kWebView2Parou},
      {antes + "main processo 1\n" + depois,
       {"[janela] falha de processo do WebView2 na janela main: pagina (1)",
        "[janela] recarrego a pagina da janela main"},
       1,
       0,
       nullptr},
      {antes + "main processo 2\n" + depois,
       {"[janela] falha de processo do WebView2 na janela main: pagina sem resposta (2)"},
       1,
       0,
       nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.paginas);
    PastaTemporaria p;
    RuntimeInstalado runtime;
    // The launcher as it ships: one file, the runtime found by itself.
    const auto e = lancar(p, {.controle = c.paginas});
    ASSERT_TRUE(e.codigo) << e.log;
    EXPECT_EQ(*e.codigo, c.codigo) << e.log;
    EXPECT_EQ(e.vezes_no_log(kRotaEmbutida), 1u) << e.log;
    for (const auto& l : c.linhas) EXPECT_EQ(e.vezes_no_log(l), 1u) << l << "\n" << e.log;
    EXPECT_EQ(e.linhas("entrada").size(), static_cast<size_t>(c.entradas));
    if (c.caixa)
      EXPECT_EQ(e.caixa, std::string(c.caixa));
    else
      EXPECT_FALSE(e.caixa);
  }
}

}  // namespace
}  // namespace orvan::teste
