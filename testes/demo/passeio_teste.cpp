// make run's scripted tour as a test: the real demo launcher, started by
// WebKitWebDriver under a private Xvfb, D-Bus session and keyring, against
// the real orvan-demo; the tour checks each screen and the settings file,
// this test checks what the servers and the stand-in game saw.
#ifdef ORVAN_PASSEIO_DO_DEMO
#include <gtest/gtest.h>

#include <filesystem>

#include "apoio/chaveiro_privado.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBin = ORVAN_BIN;
const fs::path kFonte = ORVAN_FONTE;

TEST(PasseioDoDemo, EntraAtualizaJogaConfiguraESai) {
  PastaTemporaria pasta;
  fs::create_directories(pasta / "launcher");
  const fs::path launcher = pasta / "launcher" / "orvan-launcher";
  fs::copy_file(kBin / "orvan-launcher-demo-teste", launcher);
  gravar_arquivo(pasta / "launcher" / "jogo-demo.conf", "portal=http://127.0.0.1:47620\nfim=ficar:1000\n");

  ProcessoFilho demo({(kBin / "orvan-demo").string(), "--chave",
                      (kFonte / "testes/atualizacao/chave_secreta_so_para_testes.txt").string(), "--dados",
                      (pasta / "dados").string(), "--porta-portal", "47620", "--porta-atualizacao", "47621"});
  ASSERT_TRUE(demo.esperar_contendo(Fluxo::Saida, "orvan-demo: pronto")) << demo.texto(Fluxo::Erro);

  std::vector<std::string> tour = {(kBin / "orvan-demo-passeio").string(),
                                   "--launcher",
                                   launcher.string(),
                                   "--portal",
                                   "http://127.0.0.1:47620",
                                   "--fotos",
                                   (pasta / "fotos").string()};
  std::vector<std::string> argv = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24"};
  for (auto& a : sob_chaveiro_privado(tour)) argv.push_back(a);
  ProcessoFilho passeio(argv);
  auto fim = passeio.esperar_fim(100s);
  ASSERT_TRUE(fim);
  EXPECT_EQ(*fim, 0) << passeio.texto(Fluxo::Saida) << passeio.texto(Fluxo::Erro);
  for (const char* passo : {"1-entrar", "2-conta", "3-atualizado", "4-jogando", "5-jogo-fechou", "6-configuracoes",
                            "7-configuracao-salva", "8-saiu"})
    EXPECT_NE(passeio.texto(Fluxo::Saida).find(std::string(passo) + " ok"), std::string::npos) << passo;

  // The update installed the published stand-in game beside the launcher,
  // and the game's ticket was good at the demo portal, once.
  EXPECT_EQ(ler_arquivo(pasta / "launcher" / "ORVAN.exe"), ler_arquivo(kBin / "jogo-demo" / "ORVAN.exe"));
  const std::string relatorio = ler_arquivo(pasta / "launcher" / "jogo-demo.relatorio");
  EXPECT_NE(relatorio.find("linha=64\n"), std::string::npos) << relatorio;
  EXPECT_NE(relatorio.find("confirmado=200\n"), std::string::npos) << relatorio;
}

}  // namespace
}  // namespace orvan::teste
#endif
