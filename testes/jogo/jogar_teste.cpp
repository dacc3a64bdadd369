// jogar and jogo_aberto through orvan-nucleo-jogo, against the fake portal on
// 127.0.0.1 and the stand-in game as ORVAN.exe in the launcher's folder. The
// update folder cannot be reached, so an update run measures the executable
// as it is. No Secret Service is reachable: a session kept by `entrar` lives
// in the vault's memory copy for the run; on Windows the session goes to
// the Credential Manager of the tests' Wine prefix, emptied around each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/portal_falso.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#ifdef _WIN32
#include <windows.h>

#include "plataforma/credenciais.hpp"
#include "portal/cofre.hpp"
#endif

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::NucleoFilho;
using Json = nlohmann::ordered_json;

constexpr const char* kCookie = "cookie-do-jogo-7c1d";
const std::string kBilhete = "Tk_" + std::string(58, 'q') + "-9z";  // 64 characters
constexpr const char* kRotaDoBilhete = "/api/auth/game-ticket";

Json falha_do_portal(std::initializer_list<std::pair<const char*, Json>> membros) {
  Json f = {{"status", 0},    {"segundos", 0},  {"configuracao", false}, {"navegador", false},
            {"cofre", false}, {"local", false}, {"contrato", false},     {"pendente", false}};
  for (const auto& [k, v] : membros) f[k] = v;
  return f;
}

// How each system ends a program that crashed: its configuration for the
// stand-in game, and the exit code the launcher reports.
#ifdef _WIN32
constexpr const char* kQueda = "fim=excecao:C0000005\n";  // access violation
constexpr int kCodigoDaQueda = -1073741819;
#else
constexpr const char* kQueda = "fim=sinal:11\n";
constexpr int kCodigoDaQueda = -11;
#endif

// Whether the process holds `arquivo` open. Windows: the core holds the game
// for reading with read sharing alone, so nobody else may open it for writing.
bool segura(const teste::ProcessoFilho& processo, const fs::path& arquivo) {
#ifdef _WIN32
  (void)processo;
  HANDLE h = ::CreateFileW(arquivo.wstring().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(h);
  return false;
#else
  const fs::path alvo = fs::canonical(arquivo);
  std::error_code ec;
  for (const auto& d : fs::directory_iterator("/proc/" + std::to_string(processo.pid()) + "/fd", ec))
    if (fs::read_symlink(d.path(), ec) == alvo) return true;
  return false;
#endif
}

class Jogar : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    esquecer_sessao();
#else
    if (const char* antes = std::getenv("DBUS_SESSION_BUS_ADDRESS")) barramento_de_antes = antes;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (pasta / "nenhum-barramento").string()).c_str(), 1);
#endif
    fs::copy_file(fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe", jogo);
    ajustar("fim=codigo:0\n");
    portal.responder("POST", "/api/auth/login",
                     {.corpo = R"({"pending":false})", .set_cookie = {std::string("orvan_conta=") + kCookie}});
  }
  void TearDown() override {
#ifdef _WIN32
    esquecer_sessao();
#else
    if (barramento_de_antes)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", barramento_de_antes->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
#endif
  }
#ifdef _WIN32
  static void esquecer_sessao() {
    ASSERT_TRUE(credenciais_do_sistema()->apagar(kServicoDoCofre, kUsuarioDoCofre).ok());
  }
#endif

  std::unique_ptr<NucleoFilho> abrir(std::vector<std::string> mais = {}) {
    std::vector<std::string> opcoes{"--pasta-do-launcher", pasta.caminho().string()};
    opcoes.insert(opcoes.end(), mais.begin(), mais.end());
    return std::make_unique<NucleoFilho>(opcoes, "orvan-nucleo-jogo");
  }
  // The update run measures ORVAN.exe; `entrar` keeps a session.
  void medir(NucleoFilho& n) {
    auto r = n.resposta(n.chamar("atualizar_jogo", {{"canal", "__CHANNEL__:1"}}));
    ASSERT_EQ(teste::ok_da_resposta(r), Json({{"estado", "sem_verificacao"}}));
  }
  void entrar(NucleoFilho& n) {
    auto r = n.resposta(n.chamar("entrar", {{"email", "ana@exemplo.com"}, {"senha", "s3nha-do-teste"}}));
    ASSERT_TRUE(r.contains("ok")) << r.dump();
  }
  std::unique_ptr<NucleoFilho> pronto(std::vector<std::string> mais = {}) {
    auto n = abrir(std::move(mais));
    medir(*n);
    entrar(*n);
    return n;
  }

  void ajustar(const std::string& conf) { teste::gravar_arquivo(pasta / "jogo-demo.conf", conf); }
  fs::path relatorio_path() const { return pasta / "jogo-demo.relatorio"; }
  std::map<std::string, std::string> relatorio() const {
    std::map<std::string, std::string> m;
    std::istringstream s(teste::ler_arquivo(relatorio_path()));
    std::string l;
    while (std::getline(s, l)) m[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
    return m;
  }
  // The game writes its report by rename, once; nothing to block on, so look every 10 ms.
  bool esperar_relatorio() const {
    for (int i = 0; i < 1500; ++i) {
      if (fs::exists(relatorio_path())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static Json jogar(NucleoFilho& n) { return n.resposta(n.chamar("jogar")); }
  static Json aberto(NucleoFilho& n) { return teste::ok_da_resposta(n.resposta(n.chamar("jogo_aberto"))); }
  static std::optional<size_t> fim(NucleoFilho& n, Json codigo, size_t desde = 0) {
    return n.esperar_saida({{"evento", "jogo-fechou"}, {"payload", {{"codigo", codigo}}}}, desde);
  }
  static size_t eventos(NucleoFilho& n) {
    size_t k = 0;
    for (const auto& l : n.saida())
      if (l.is_object() && l.contains("evento")) ++k;
    return k;
  }
  // Standard error (every log line goes there too) ends with the process.
  static std::string encerrar(NucleoFilho& n) {
    n.processo().fechar_entrada();
    EXPECT_TRUE(n.processo().esperar_fim().has_value());
    return n.processo().texto(teste::Fluxo::Erro);
  }

  teste::PastaTemporaria pasta;
  fs::path jogo = pasta / "ORVAN.exe";
  teste::PortalFalso portal{ORVAN_PORTA_DO_JOGO};
  std::optional<std::string> barramento_de_antes;
};

TEST_F(Jogar, ComBilheteOJogoRecebeSoALinhaEOFimChegaAPagina) {
  portal.dar_bilhete(kBilhete);
  ajustar("fim=esperar:pode-sair\nportal=" + portal.origem() + "\n");
  auto n = pronto();

  EXPECT_EQ(teste::ok_da_resposta(jogar(*n)), "com_bilhete");
  EXPECT_EQ(aberto(*n), true);
  ASSERT_TRUE(esperar_relatorio());
  auto r = relatorio();
  EXPECT_EQ(r["confirmado"], "200");
  EXPECT_EQ(r["bytes"], "65");
  EXPECT_EQ(r["linha"], "64");
  EXPECT_EQ(r["conforme"], "sim");
#ifdef _WIN32
  EXPECT_EQ(r["saida"], "nulo");
  EXPECT_EQ(r["erro"], "nulo");
#else
  EXPECT_EQ(r["descritores"], "0 1 2");
  EXPECT_EQ(r["saida"], "/dev/null");
  EXPECT_EQ(r["erro"], "/dev/null");
#endif
  EXPECT_EQ(r["pasta"], pasta.caminho().string());
  EXPECT_EQ(portal.bilhetes_confirmados(), std::vector<std::string>{kBilhete});
  auto pedidos = portal.pedidos("POST", kRotaDoBilhete);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].cabecalho("Cookie"), std::string("orvan_conta=") + kCookie);
  EXPECT_EQ(pedidos[0].corpo, "");

  teste::gravar_arquivo(pasta / "pode-sair", "");
  ASSERT_TRUE(fim(*n, 0).has_value());
  EXPECT_EQ(aberto(*n), false);
  const std::string log = encerrar(*n);
  EXPECT_NE(log.find("[jogo] aberto com bilhete de 300s"), std::string::npos) << log;
  EXPECT_EQ(log.find("fechou com codigo"), std::string::npos) << log;
  EXPECT_EQ(log.find(kBilhete), std::string::npos);
  EXPECT_EQ(teste::ler_arquivo(n->pasta_do_registro() / "launcher.log").find(kBilhete), std::string::npos);
}

// A ticket that breaks the rule starts nothing; a reply whose expiry is not
// an unsigned 32-bit integer is out of form; one without it still plays.
TEST_F(Jogar, RegrasDoBilheteEDaValidade) {
  auto n = pronto();
  const auto contrato = falha_do_portal({{"contrato", true}});
  const auto fora_da_forma = falha_do_portal({{"status", 200}});
  struct Caso {
    std::string bilhete;
    std::optional<std::string> expira;
    Json erro;  // null: plays
    const char* linha;
  };
  const Caso casos[] = {
      {std::string(65, 'a'), "300", contrato,
       "[portal] fora do contrato: o bilhete do portal nao cabe no campo do fio de login"},
      {"", "300", contrato, "fora do contrato"},
      {"abc=", "300", contrato, "fora do contrato"},
      {"a+b", "300", contrato, "fora do contrato"},
      {"a/b", "300", contrato, "fora do contrato"},
      {"a.b", "300", contrato, "fora do contrato"},
      {"a b", "300", contrato, "fora do contrato"},
      {"abc", "-1", fora_da_forma, "[portal] bilhete: HTTP 200 com corpo fora da forma (Data na linha 1, coluna "},
      {"abc", "1.5", fora_da_forma, "[portal] bilhete: HTTP 200 com corpo fora da forma (Data na linha 1, coluna "},
      {"abc", "4294967296", fora_da_forma, "[portal] bilhete: HTTP 200 com corpo fora da forma (Data"},
      {"abc", std::nullopt, nullptr, "[jogo] aberto com bilhete de 0s"},
  };
  size_t desde = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.bilhete + " / " + c.expira.value_or("ausente"));
    fs::remove(relatorio_path());
    portal.dar_bilhete(c.bilhete, c.expira);
    auto r = jogar(*n);
    auto linha = n->esperar_log(c.linha, desde);
    ASSERT_TRUE(linha.has_value());
    desde = *linha + 1;
    if (c.erro.is_null()) {
      EXPECT_EQ(teste::ok_da_resposta(r), "com_bilhete");
      ASSERT_TRUE(fim(*n, 0).has_value());
      EXPECT_EQ(relatorio()["bytes"], "4");
    } else {
      EXPECT_EQ(r["erro"], c.erro);
      EXPECT_FALSE(fs::exists(relatorio_path())) << "o jogo foi aberto";
      EXPECT_EQ(aberto(*n), false);
    }
  }
  EXPECT_EQ(eventos(*n), 1u);
}

// Refusals decided before the portal: nothing reaches it, and the flag is
// clear again.
TEST_F(Jogar, RecusasAntesDoPortal) {
  portal.dar_bilhete(kBilhete);
  {
    // No update run since the start: nothing measured.
    auto n = abrir();
    entrar(*n);
    EXPECT_EQ(jogar(*n)["erro"], Json({{"jogo", "sem_conferencia"}}));
    EXPECT_TRUE(n->esperar_log("[jogo] Jogar recusado: a verificacao desta abertura nao mediu o exe").has_value());
    EXPECT_EQ(aberto(*n), false);
    encerrar(*n);
  }
  {
    // Signed out: 401 without a request.
#ifdef _WIN32
    esquecer_sessao();  // the store outlives the process there
#endif
    auto n = abrir();
    medir(*n);
    EXPECT_EQ(jogar(*n)["erro"], falha_do_portal({{"status", 401}}));
    EXPECT_TRUE(n->esperar_log("[portal] bilhete: sem sessao no cofre").has_value());
    EXPECT_EQ(aberto(*n), false);
    encerrar(*n);
  }
  {
    auto n = pronto();
    // Changed after the update run.
    teste::gravar_arquivo(pasta / "copia", teste::ler_arquivo(jogo) + "x");
    fs::permissions(pasta / "copia", fs::perms::owner_all);
    fs::rename(pasta / "copia", jogo);
    EXPECT_EQ(jogar(*n)["erro"], Json({{"jogo", "exe_alterado"}}));
    EXPECT_TRUE(n->esperar_log("[jogo] o exe mudou depois da verificacao; nao abro").has_value());
    // Removed.
    fs::remove(jogo);
    EXPECT_EQ(jogar(*n)["erro"], falha_do_portal({{"configuracao", true}}));
    EXPECT_TRUE(n->esperar_log("[portal] configuracao: o executavel do jogo nao esta ao lado do launcher").has_value());
    EXPECT_EQ(aberto(*n), false);
    encerrar(*n);
  }
  EXPECT_TRUE(portal.pedidos("POST", kRotaDoBilhete).empty());
}

// The check holds the executable until the game has started; a refusal after
// the check (no stored session) lets it go, so the update may replace it.
TEST_F(Jogar, RecusaSemSessaoSoltaOExe) {
  const fs::path seguir = pasta / "pode-seguir";
  auto n = abrir({"--antes-do-bilhete-esperar", seguir.string()});
  medir(*n);
  EXPECT_EQ(jogar(*n)["erro"], falha_do_portal({{"status", 401}}));
  EXPECT_FALSE(segura(n->processo(), jogo));

  // The same look sees the file while the core holds it, waiting to write the
  // ticket. Only then: on Windows the look opens the file for writing, and
  // while that handle lives the core's own open for its check is refused.
  portal.dar_bilhete(kBilhete);
  entrar(*n);
  const int id = n->chamar("jogar");
  ASSERT_TRUE(n->esperar_log("--antes-do-bilhete-esperar: esperando").has_value());
  EXPECT_TRUE(segura(n->processo(), jogo));
  teste::gravar_arquivo(seguir, "");
  EXPECT_EQ(teste::ok_da_resposta(n->resposta(id)), "com_bilhete");
  ASSERT_TRUE(fim(*n, 0).has_value());
  EXPECT_FALSE(segura(n->processo(), jogo));
  encerrar(*n);
}

TEST_F(Jogar, DoisAoMesmoTempoSoUmSegue) {
  portal.dar_bilhete(kBilhete);
  ajustar("fim=esperar:pode-sair\n");
  auto n = pronto();
  const int a = n->chamar("jogar");
  const int b = n->chamar("jogar");
  auto ra = n->resposta(a);
  auto rb = n->resposta(b);
  const Json recusa = {{"jogo", "ja_aberto"}};
  EXPECT_TRUE((ra["ok"] == "com_bilhete" && rb["erro"] == recusa) ||
              (rb["ok"] == "com_bilhete" && ra["erro"] == recusa))
      << ra.dump() << " " << rb.dump();
  // Refused while the game lives, too.
  EXPECT_EQ(jogar(*n)["erro"], recusa);
  EXPECT_EQ(aberto(*n), true);
  teste::gravar_arquivo(pasta / "pode-sair", "");
  ASSERT_TRUE(fim(*n, 0).has_value());
  EXPECT_EQ(portal.pedidos("POST", kRotaDoBilhete).size(), 1u);
  const std::string log = encerrar(*n);
  size_t recusas = 0;
  for (size_t i = log.find("Jogar recusado: um jogo aberto"); i != std::string::npos;
       i = log.find("Jogar recusado: um jogo aberto", i + 1))
    ++recusas;
  EXPECT_EQ(recusas, 2u);
}

TEST_F(Jogar, JogoQueCaiDaCodigoNegativo) {
  portal.dar_bilhete(kBilhete);
  ajustar(kQueda);
  auto n = pronto();
  EXPECT_EQ(teste::ok_da_resposta(jogar(*n)), "com_bilhete");
  ASSERT_TRUE(fim(*n, kCodigoDaQueda).has_value());
  EXPECT_TRUE(n->esperar_log("[jogo] fechou com codigo Some(" + std::to_string(kCodigoDaQueda) + ")").has_value());
  EXPECT_EQ(aberto(*n), false);
}

// The game closed its input before the ticket was written (the test build
// waits for the game's report before writing).
TEST_F(Jogar, JogoQueFechouAEntradaAntesDoBilhete) {
  portal.dar_bilhete(kBilhete);
  ajustar("fechar_entrada=sim\nfim=esperar:pode-sair\n");
  auto n = pronto({"--antes-do-bilhete-esperar", relatorio_path().string()});
  EXPECT_EQ(teste::ok_da_resposta(jogar(*n)), "sem_bilhete");
  EXPECT_TRUE(n->esperar_log("[jogo] o bilhete nao passou pelo cano: ").has_value());
  EXPECT_EQ(aberto(*n), true);
  teste::gravar_arquivo(pasta / "pode-sair", "");
  ASSERT_TRUE(fim(*n, 0).has_value());
  EXPECT_EQ(aberto(*n), false);
  EXPECT_EQ(encerrar(*n).find("[jogo] aberto com bilhete"), std::string::npos);
}

// ORVAN.exe renamed over between the check and the start: the file that was
// checked is the one that runs. Linux lets the rename through and runs the
// open file; Windows refuses the rename while the checked file is held.
TEST_F(Jogar, TrocadoEntreAConferenciaEOInicioRodaOConferido) {
  portal.dar_bilhete(kBilhete);
  const auto conferido = sha256_do_arquivo(jogo);
  ASSERT_TRUE(conferido.ok());
  const fs::path outro = pasta / "outro";
  teste::gravar_arquivo(outro, teste::ler_arquivo(jogo) + "outro");
  fs::permissions(outro, fs::perms::owner_all);
  const auto do_outro = sha256_do_arquivo(outro);

  auto n = pronto({"--antes-de-abrir-renomear", outro.string(), jogo.string()});
  EXPECT_EQ(teste::ok_da_resposta(jogar(*n)), "com_bilhete");
  ASSERT_TRUE(fim(*n, 0).has_value());
  EXPECT_EQ(relatorio()["sha256"], *conferido);
#ifdef _WIN32
  EXPECT_TRUE(n->esperar_log("--antes-de-abrir-renomear: ").has_value());
  EXPECT_EQ(*sha256_do_arquivo(jogo), *conferido);
  // Not held any more, the same rename goes through.
  fs::rename(outro, jogo);
  EXPECT_EQ(*sha256_do_arquivo(jogo), *do_outro);
#else
  EXPECT_FALSE(fs::exists(outro)) << "o gancho nao trocou o arquivo";
  EXPECT_EQ(*sha256_do_arquivo(jogo), *do_outro);
#endif
}

// The system refuses to run the file: the start failure, not a game that
// "exited 127". Linux: no permission to execute; Windows, which has no such
// bit here: a file that is no program.
TEST_F(Jogar, ExecRecusadoEFalhaDoInicio) {
  portal.dar_bilhete(kBilhete);
#ifdef _WIN32
  teste::gravar_arquivo(jogo, "isto nao e um programa\n");
  const std::string recusa = "[jogo] nao abriu: " + jogo.string() + ": ";
#else
  fs::permissions(jogo, fs::perms::owner_read | fs::perms::owner_write);
  const std::string recusa = "[jogo] nao abriu: Permission denied";
#endif
  auto n = pronto();
  EXPECT_EQ(jogar(*n)["erro"], falha_do_portal({{"configuracao", true}}));
  auto a = n->esperar_log(recusa);
  ASSERT_TRUE(a.has_value());
  auto b = n->esperar_log("[portal] configuracao: o jogo nao pode ser iniciado");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, *a + 1);
  EXPECT_EQ(aberto(*n), false);
  encerrar(*n);
  EXPECT_EQ(eventos(*n), 0u);
}

}  // namespace
}  // namespace orvan
