/*
 * Checks start-up from the command line to the log file. The first tests call the argument reader
 * and the folder formatter directly with known inputs. The Run tests start orvan-teste-run as a
 * real child process, wait for it to end and compare the whole of launcher.log with the expected
 * lines. The runs differ in the child's arguments and environment, which decide whether a log
 * folder is foreseen at start and whether the shell comes up.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "nucleo/iniciar.hpp"

namespace orvan {
namespace {

using teste::Fluxo;

TEST(DepoisDe, LeituraDoArgumento) {
  using T = DepoisDe::Tipo;
  // Ausente and Invalido both leave pid at 0, so only the type tells them apart. The largest
  // uint32_t, 4294967295, is accepted; one more is refused, not wrapped round to 0.
  struct Caso {
    std::vector<std::string> args;
    T tipo;
    uint32_t pid;
  } casos[] = {
      {{}, T::Ausente, 0},
      {{"--outra", "5"}, T::Ausente, 0},
      {{"--depois-de", "4294967295"}, T::Valido, 4294967295u},
      {{"--depois-de", "4294967296"}, T::Invalido, 0},
      {{"--depois-de"}, T::Invalido, 0},
      {{"--depois-de", "+1234"}, T::Valido, 1234},
      {{"--depois-de", "++1"}, T::Invalido, 0},
      {{"--depois-de", "+"}, T::Invalido, 0},
      {{"--depois-de", "-5"}, T::Invalido, 0},
      {{"--depois-de", ""}, T::Invalido, 0},
      {{"--depois-de", "12a"}, T::Invalido, 0},
      {{"--depois-de", " 12"}, T::Invalido, 0},
      {{"x", "--depois-de", "0012", "y"}, T::Valido, 12},
      // Only the first occurrence counts, valid or not.
      {{"--depois-de", "7", "--depois-de", "8"}, T::Valido, 7},
      {{"--depois-de", "x", "--depois-de", "8"}, T::Invalido, 0},
      {{"--depois-de", "--depois-de", "8"}, T::Invalido, 0},
  };
  for (const auto& c : casos) {
    std::string nome;
    // The quotes make empty and padded arguments visible in a failure: the pair with an empty
    // value prints as '--depois-de' ''.
    for (const auto& a : c.args) nome += "'" + a + "' ";
    DepoisDe d = ler_depois_de(c.args);
    EXPECT_EQ(d.tipo, c.tipo) << nome;
    EXPECT_EQ(d.pid, c.pid) << nome;
  }
}

TEST(FormaDeDepuracao, PastaOpcional) {
  EXPECT_EQ(forma_de_depuracao(std::nullopt), "None");
  EXPECT_EQ(forma_de_depuracao(std::filesystem::path("/home/a/.local/share/com.orvan.launcher/logs")),
            R"(Some("/home/a/.local/share/com.orvan.launcher/logs"))");
  // Each backslash comes out doubled and the space stays as it is.
  EXPECT_EQ(forma_de_depuracao(std::filesystem::path(R"(C:\Users\a b\AppData)")), R"(Some("C:\\Users\\a b\\AppData"))");
}

std::vector<std::string> linhas_do_arquivo(const std::filesystem::path& arquivo) {
  std::vector<std::string> ls;
  std::istringstream s(teste::ler_arquivo(arquivo));
  // Cuts each line after its first "] ", so the expected lists start at the second bracketed tag.
  // Every line must hold that mark for the cut to fall there.
  for (std::string l; std::getline(s, l);) ls.push_back(l.substr(l.find("] ") + 2));
  return ls;
}

// Start-up runs in orvan-teste-run, whose shell stand-in names a folder of
// this test as its log folder (no window shell can run here).
TEST(Run, SemPastaPrevistaAsLinhasEsperamAPastaDoCasco) {
  teste::PastaTemporaria tmp;
  const auto pasta = tmp / "logs";
  // Both variables are passed as nullopt and no folder is foreseen, hence the None in the last
  // expected line.
  teste::ProcessoFilho filho({teste::binario("orvan-teste-run"), "casco", pasta.string()},
                             {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
  auto status = filho.esperar_fim();
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The order is part of the check: the opening line, held until the folder is known, must still
  // land ahead of the line about the swap.
  const std::vector<std::string> esperado = {
      "[abertura] launcher 1.0.0 abrindo",
      "[registro] pasta prevista None trocada pela do Casco",
  };
  EXPECT_EQ(linhas_do_arquivo(pasta / "launcher.log"), esperado);
}

TEST(Run, LinhaDeInstanciaEsperaAPastaDoCasco) {
  // A previous launcher that does not end: its line is held back too.
  teste::ProcessoFilho anterior({"/bin/sleep", "60"});
  teste::PastaTemporaria tmp;
  const auto pasta = tmp / "logs";
  // The sleep's 60 seconds must outlast the child's wait, or the line about giving up would not be
  // logged.
  teste::ProcessoFilho filho(
      {teste::binario("orvan-teste-run"), "casco", pasta.string(), "--depois-de", std::to_string(anterior.pid())},
      {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
  auto status = filho.esperar_fim();
  ASSERT_TRUE(status && WIFEXITED(*status));
  const std::vector<std::string> esperado = {
      "[abertura] launcher 1.0.0 abrindo",
      "[instancia] o launcher anterior (" + std::to_string(anterior.pid()) +
          ") nao saiu a tempo; esta abertura sobe sem a trava de instancia unica",
      "[registro] pasta prevista None trocada pela do Casco",
  };
  EXPECT_EQ(linhas_do_arquivo(pasta / "launcher.log"), esperado);
}

TEST(Run, CascoQueNaoSobeTerminaComCodigoUm) {
  teste::PastaTemporaria tmp;
  teste::ProcessoFilho filho({teste::binario("orvan-teste-run"), "falha", (tmp / "nao-usada").string()},
                             {{"XDG_DATA_HOME", tmp.caminho().string()}});
  auto status = filho.esperar_fim();
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  const std::vector<std::string> esperado = {
      "[abertura] launcher 1.0.0 abrindo",
      "[abertura] o launcher nao subiu: nenhuma tela para abrir janelas",
  };
  // With a shell that fails, the lines must still reach the disk, in the folder foreseen from
  // XDG_DATA_HOME.
  EXPECT_EQ(linhas_do_arquivo(tmp / "com.orvan.launcher" / "logs" / "launcher.log"), esperado);
}

}  // namespace
}  // namespace orvan
