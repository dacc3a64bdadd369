// The real orvan-launcher on a private Xvfb display, with its own data,
// config and home folders: it starts, hands over from the splash to a
// painted main window, and a second launch ends at once while the first stays.
// Its web process draws without loading a GL driver.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "tela_virtual.hpp"

namespace orvan::teste {
namespace {

constexpr int kLarguraDaTela = 1280, kAlturaDaTela = 800;

// Distinct colours in an RGB capture.
size_t cores(const std::string& rgb) {
  std::set<uint32_t> vistas;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    vistas.insert((uint8_t(rgb[i]) << 16) | (uint8_t(rgb[i + 1]) << 8) | uint8_t(rgb[i + 2]));
  return vistas.size();
}

// The web processes WebKit started for `pai`.
std::vector<int> processos_web_de(int pai) {
  std::vector<int> achados;
  for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
    const std::string nome = entrada.path().filename();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string estado = ler_arquivo(entrada.path() / "stat");
    // "pid (comm) state ppid ...": the name may hold spaces, so read after its ')'.
    const auto fim_do_nome = estado.rfind(')');
    if (fim_do_nome == std::string::npos || estado.find("(WebKitWebProces") == std::string::npos) continue;
    int ppid = 0;
    char situacao = 0;
    if (std::sscanf(estado.c_str() + fim_do_nome + 1, " %c %d", &situacao, &ppid) == 2 && ppid == pai)
      achados.push_back(std::stoi(nome));
  }
  return achados;
}

// The launcher's one web process loaded our EGL vendor and no GL driver
// (Mesa's, with LLVM).
void conferir_web_sem_driver_gl(int launcher) {
  const auto web = processos_web_de(launcher);
  ASSERT_EQ(web.size(), 1u);
  const std::string mapas = ler_arquivo("/proc/" + std::to_string(web[0]) + "/maps");
  EXPECT_NE(mapas.find("libEGL_orvan_sem_gpu.so"), std::string::npos);
  EXPECT_EQ(mapas.find("_dri.so"), std::string::npos);
  EXPECT_EQ(mapas.find("libLLVM"), std::string::npos);
}

std::map<std::string, std::optional<std::string>> ambiente_de_teste(const TelaVirtual& tela,
                                                                    const PastaTemporaria& pasta) {
  for (const char* p : {"dados", "config", "casa"}) std::filesystem::create_directories(pasta / p);
  return {
      {"DISPLAY", tela.display()},
      {"GDK_BACKEND", "x11"},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"XDG_DATA_HOME", (pasta / "dados").string()},
      {"XDG_CONFIG_HOME", (pasta / "config").string()},
      {"HOME", (pasta / "casa").string()},
  };
}

TEST(Launcher, SobeTrocaOSplashPelaPrincipalPintadaEUmaSegundaAberturaSaiComZero) {
  TelaVirtual tela(kLarguraDaTela, kAlturaDaTela);
  ASSERT_FALSE(tela.display().empty());
  PastaTemporaria pasta;
  const auto ambiente = ambiente_de_teste(tela, pasta);

  ProcessoFilho primeiro({binario("orvan-launcher")}, ambiente);
  // The hand-over happens by 8 s after start at the latest (the ceiling).
  auto troca = primeiro.esperar_contendo(Fluxo::Erro, "[splash] troca aos ", 0, std::chrono::seconds(30));
  ASSERT_TRUE(troca) << "no hand-over line; stderr had " << primeiro.linhas(Fluxo::Erro).size() << " lines";

  // The main window is 900 x 600 and centred; wait until the page has painted
  // more than its background into it.
  const int x = (kLarguraDaTela - 900) / 2, y = (kAlturaDaTela - 600) / 2;
  std::string captura;
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < prazo) {
    captura = tela.capturar(x, y, 900, 600);
    if (cores(captura) > 8) break;
  }
  ASSERT_EQ(captura.size(), 900u * 600u * 3u);
  EXPECT_GT(cores(captura), 8u);
  // The log writes standard error first, then the file: read it only now.
  const auto registro = ler_arquivo(pasta / "dados" / "com.orvan.launcher" / "logs" / "launcher.log");
  EXPECT_NE(registro.find("[abertura] launcher 1.0.0 abrindo"), std::string::npos);
  EXPECT_NE(registro.find("[splash] troca aos "), std::string::npos);

  conferir_web_sem_driver_gl(primeiro.pid());

  ProcessoFilho segundo({binario("orvan-launcher")}, ambiente);
  auto fim = segundo.esperar_fim(std::chrono::seconds(15));
  ASSERT_TRUE(fim) << "the second launch did not end";
  EXPECT_TRUE(WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0) << "wait status " << *fim;
  int status = 0;
  EXPECT_EQ(waitpid(primeiro.pid(), &status, WNOHANG), 0) << "the first launcher ended";
}

// A Wayland session, as most desktops now start one: a headless weston with
// the launcher as its only client. The launcher starts there, hands over to
// its main page, and its web process draws it without a GL driver.
TEST(Launcher, NumaSessaoWaylandSobeEAPaginaSeDesenhaSemDriverGl) {
  PastaTemporaria execucao;  // the session's runtime folder, private as Wayland wants it
  std::filesystem::permissions(execucao.caminho(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ProcessoFilho weston({"/usr/bin/weston", "--backend=headless-backend.so", "--socket=orvan-teste", "--width=1280",
                        "--height=800", "--idle-time=0"},
                       {{"XDG_RUNTIME_DIR", execucao.caminho().string()}, {"WAYLAND_DISPLAY", std::nullopt}});
  // Weston listens on its socket before it loads its shell.
  ASSERT_TRUE(weston.esperar_contendo(Fluxo::Erro, "desktop-shell.so", 0, std::chrono::seconds(20)))
      << weston.texto(Fluxo::Erro);
  ASSERT_TRUE(std::filesystem::exists(execucao / "orvan-teste")) << weston.texto(Fluxo::Erro);

  PastaTemporaria pasta;
  for (const char* p : {"dados", "config", "casa"}) std::filesystem::create_directories(pasta / p);
  ProcessoFilho launcher({binario("orvan-launcher")}, {{"WAYLAND_DISPLAY", "orvan-teste"},
                                                       {"XDG_RUNTIME_DIR", execucao.caminho().string()},
                                                       {"GDK_BACKEND", "wayland"},
                                                       {"DISPLAY", std::nullopt},
                                                       {"XDG_DATA_HOME", (pasta / "dados").string()},
                                                       {"XDG_CONFIG_HOME", (pasta / "config").string()},
                                                       {"HOME", (pasta / "casa").string()}});
  ASSERT_TRUE(launcher.esperar_contendo(Fluxo::Erro, "[splash] troca aos ", 0, std::chrono::seconds(30)))
      << launcher.texto(Fluxo::Erro);
  conferir_web_sem_driver_gl(launcher.pid());
}

// A screen smaller than the page's 900 x 600: the main window must really
// shrink to the work area (a GTK window pinned only by being non-resizable
// would keep the web view's natural size).
TEST(Launcher, NumaTelaPequenaAJanelaPrincipalEncolheParaAAreaUtil) {
  TelaVirtual tela(800, 500);
  ASSERT_FALSE(tela.display().empty());
  PastaTemporaria pasta;
  ProcessoFilho launcher({binario("orvan-launcher")}, ambiente_de_teste(tela, pasta));
  ASSERT_TRUE(launcher.esperar_contendo(Fluxo::Erro,
                                        "[janela] area util Area { x: 0, y: 0, largura: 800, altura: 500 } a 1x: "
                                        "zoom 0.833",
                                        0, std::chrono::seconds(30)));
  ASSERT_TRUE(launcher.esperar_contendo(Fluxo::Erro, "[splash] troca aos ", 0, std::chrono::seconds(30)));
  // 750 x 500 centred: columns 25..774 are the window, the rest the black root.
  auto coberta = [&](int x) { return cores(tela.capturar(x, 0, 1, 500)) > 1 || tela.capturar(x, 0, 1, 500)[0] != 0; };
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < prazo && !(coberta(25) && coberta(774))) {
  }
  EXPECT_TRUE(coberta(25));
  EXPECT_TRUE(coberta(774));
  EXPECT_FALSE(coberta(24));
  EXPECT_FALSE(coberta(775));
}

}  // namespace
}  // namespace orvan::teste
