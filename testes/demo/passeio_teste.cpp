// make run's scripted tour as a test: the real demo launcher, started by
// WebKitWebDriver under a private Xvfb, D-Bus session and keyring, against
// the real orvan-demo; the tour checks each screen and the settings file,
// this test checks what the servers and the stand-in game saw.
#ifdef ORVAN_PASSEIO_DO_DEMO
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "apoio/chaveiro_privado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = ORVAN_BIN;
const fs::path kFonte = ORVAN_FONTE;

// Version 1.1.0 (game and launcher) is published before the launcher starts:
// the first launcher replaces itself and ends, and the tour carries on with
// the new one.
TEST(PasseioDoDemo, TrocaOLauncherEntraAtualizaJogaConfiguraEntraPeloGoogleEVeASuspensa) {
  PastaTemporaria pasta;
  fs::create_directories(pasta / "launcher");
  const fs::path launcher = pasta / "launcher" / "orvan-launcher";
  fs::copy_file(kBin / "orvan-launcher-demo-teste", launcher);
  gravar_arquivo(pasta / "launcher" / "jogo-demo.conf", "portal=http://127.0.0.1:27620\nfim=ficar:1000\n");

  ProcessoFilho demo({(kBin / "orvan-demo").string(), "--chave",
                      (kFonte / "testes/atualizacao/chave_secreta_so_para_testes.txt").string(), "--dados",
                      (pasta / "dados").string(), "--porta-portal", "27620", "--porta-atualizacao", "27621",
                      "--nova-versao-em", "0", "--launcher", launcher.string()});
  ASSERT_TRUE(demo.esperar_contendo(Fluxo::Saida, "orvan-demo: pronto")) << demo.texto(Fluxo::Erro);
  const fs::path versao = pasta / "dados" / "versoes" / "1.1.0";
  const std::string publicado = ler_arquivo(versao / "orvan-launcher");
  ASSERT_NE(publicado, ler_arquivo(launcher));

  std::vector<std::string> tour = {(kBin / "orvan-demo-passeio").string(),
                                   "--launcher",
                                   launcher.string(),
                                   "--portal",
                                   "http://127.0.0.1:27620",
                                   "--fotos",
                                   (pasta / "fotos").string(),
                                   "--publicado",
                                   (versao / "orvan-launcher").string()};
  std::vector<std::string> argv = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24"};
  for (auto& a : sob_chaveiro_privado(tour)) argv.push_back(a);
  ProcessoFilho passeio(argv);
  auto fim = passeio.esperar_fim(200s);
  ASSERT_TRUE(fim);
  const std::string saida = passeio.texto(Fluxo::Saida);
  EXPECT_EQ(*fim, 0) << saida << passeio.texto(Fluxo::Erro);
  for (const char* passo : {"0-launcher-novo", "1-entrar", "2-conta", "4-atualizado", "5-jogando", "6-jogo-fechou",
                            "7-configuracoes", "8-configuracao-salva", "9-saiu", "10-google", "11-suspensa"})
    EXPECT_NE(saida.find(std::string(passo) + " ok"), std::string::npos) << passo;

  // The old launcher dropped its session and ended; the one it started runs
  // the published file, checked itself against it and installed the game.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(saida, m, std::regex(R"(launcher antigo (\d+) (.*); launcher novo (\d+) (.*))")))
      << saida;
  EXPECT_EQ(m[2].str(), "largou a sessao e encerrou");
  EXPECT_NE(m[3].str(), m[1].str());
  EXPECT_EQ(m[4].str(), "(--depois-de " + m[1].str() + "), respondeu no log; arquivo igual ao publicado");
  EXPECT_EQ(ler_arquivo(launcher), publicado);
  const std::string log =
      ler_arquivo(pasta / "fotos" / "perfil" / "dados" / "com.orvan.launcher" / "logs" / "launcher.log");
  const size_t trocou = log.find("[atualizacao] launcher novo aberto; este encerra");
  ASSERT_NE(trocou, std::string::npos) << log;
  EXPECT_NE(log.find("[atualizacao] launcher confere com o publicado", trocou), std::string::npos) << log;

  // The update installed the published game 1.1.0 beside the launcher, and
  // the game's ticket was good at the demo portal, once.
  EXPECT_EQ(ler_arquivo(pasta / "launcher" / "ORVAN.exe"), ler_arquivo(versao / "ORVAN.exe"));
  const std::string relatorio = ler_arquivo(pasta / "launcher" / "jogo-demo.relatorio");
  EXPECT_NE(relatorio.find("linha=64\n"), std::string::npos) << relatorio;
  EXPECT_NE(relatorio.find("confirmado=200\n"), std::string::npos) << relatorio;
}

}  // namespace
}  // namespace orvan::teste
#endif
