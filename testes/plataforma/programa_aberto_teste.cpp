// Starting a program from the open file it was checked through: the stand-in
// game reports what it got (input, descriptors, folder, its own digest).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/programa_aberto.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;

const fs::path kJogoDemo = fs::path(ORVAN_BIN) / "jogo-demo" / "ORVAN.exe";

std::map<std::string, std::string> relatorio(const fs::path& arquivo) {
  std::map<std::string, std::string> m;
  std::istringstream s(teste::ler_arquivo(arquivo));
  std::string linha;
  while (std::getline(s, linha)) m[linha.substr(0, linha.find('='))] = linha.substr(linha.find('=') + 1);
  return m;
}

class ProgramaAberto : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kJogoDemo, jogo);
    fs::create_directories(pasta / "trabalho");
  }
  // Starts the stand-in game, set up by `ajustes`, from its open file, in pasta/trabalho.
  Resultado<plataforma::ProgramaIniciado> iniciar(const std::string& ajustes, const fs::path& programa) {
    teste::gravar_arquivo(pasta / "jogo-demo.conf", ajustes);
    auto aberto = plataforma::abrir_programa(programa);
    EXPECT_TRUE(aberto.ok());
    if (!aberto) return erro(aberto.erro());
    auto r = plataforma::iniciar_programa_aberto(*aberto, {programa.string()}, pasta / "trabalho");
    (void)plataforma::fechar(*aberto);
    return r;
  }

  PastaTemporaria pasta;
  fs::path jogo = pasta / "ORVAN.exe";
};

TEST_F(ProgramaAberto, EntradaPeloCanoSoOsTresFluxosEPastaDada) {
  // Inheritable on purpose, as a descriptor some library opened without close-on-exec.
  int vazado = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(vazado, 3);
  auto p = iniciar("fim=codigo:0\n", jogo);
  ::close(vazado);
  ASSERT_TRUE(p.ok()) << p.erro();
  ASSERT_TRUE(p->escrever_na_entrada("abc-_9\n").ok());
  p->fechar_entrada();
  auto codigo = p->esperar();
  ASSERT_TRUE(codigo.ok()) << codigo.erro();
  EXPECT_EQ(*codigo, 0);

  auto r = relatorio(pasta / "jogo-demo.relatorio");
  EXPECT_EQ(r["bytes"], "7");
  EXPECT_EQ(r["conforme"], "sim");
  EXPECT_EQ(r["descritores"], "0 1 2");
  EXPECT_EQ(r["saida"], "/dev/null");
  EXPECT_EQ(r["erro"], "/dev/null");
  EXPECT_EQ(r["pasta"], (pasta / "trabalho").string());
}

TEST_F(ProgramaAberto, FimNormalDaOCodigoEUmSinalDaOCodigoNegativo) {
  const std::pair<const char*, int32_t> casos[] = {
      {"codigo:3", 3}, {"codigo:255", 255}, {"sinal:11", -11}, {"sinal:15", -15}};
  for (auto [fim, esperado] : casos) {
    auto p = iniciar(std::string("fim=") + fim + "\n", jogo);
    ASSERT_TRUE(p.ok()) << p.erro();
    p->fechar_entrada();
    auto codigo = p->esperar();
    ASSERT_TRUE(codigo.ok()) << fim << ": " << codigo.erro();
    EXPECT_EQ(*codigo, esperado) << fim;
  }
}

// A refusal of the system to run the file is the start's own error, not a
// program that "exited 127",
TEST_F(ProgramaAberto, ExecRecusadoEErroDoInicio) {
  const fs::path sem_permissao = pasta / "sem_permissao";
  fs::copy_file(kJogoDemo, sem_permissao);
  fs::permissions(sem_permissao, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path lixo = pasta / "lixo";
  teste::gravar_arquivo(lixo, std::string(64, 'x'));
  fs::permissions(lixo, fs::perms::owner_all);

  const std::pair<fs::path, std::string> casos[] = {{sem_permissao, "Permission denied"}, {lixo, "Exec format error"}};
  for (const auto& [programa, texto] : casos) {
    auto p = iniciar("fim=codigo:0\n", programa);
    ASSERT_FALSE(p.ok()) << programa;
    EXPECT_NE(p.erro().find(texto), std::string::npos) << p.erro();
  }
}

TEST_F(ProgramaAberto, PastaQueNaoExisteEErroDoInicio) {
  auto aberto = plataforma::abrir_programa(jogo);
  ASSERT_TRUE(aberto.ok());
  auto p = plataforma::iniciar_programa_aberto(*aberto, {jogo.string()}, pasta / "nao-existe");
  (void)plataforma::fechar(*aberto);
  ASSERT_FALSE(p.ok());
  EXPECT_NE(p.erro().find("No such file"), std::string::npos) << p.erro();
}

// The file renamed over after it was opened: the open file runs.
TEST_F(ProgramaAberto, OArquivoAbertoRodaMesmoTrocadoNoCaminho) {
  const auto original = sha256_do_arquivo(jogo);
  ASSERT_TRUE(original.ok());
  const fs::path variante = pasta / "variante";
  teste::gravar_arquivo(variante, teste::ler_arquivo(jogo) + "variante");
  fs::permissions(variante, fs::perms::owner_all);

  teste::gravar_arquivo(pasta / "jogo-demo.conf", "fim=codigo:0\n");
  auto aberto = plataforma::abrir_programa(jogo);
  ASSERT_TRUE(aberto.ok());
  fs::rename(variante, jogo);
  auto p = plataforma::iniciar_programa_aberto(*aberto, {jogo.string()}, pasta / "trabalho");
  (void)plataforma::fechar(*aberto);
  ASSERT_TRUE(p.ok()) << p.erro();
  p->fechar_entrada();
  ASSERT_TRUE(p->esperar().ok());
  EXPECT_EQ(relatorio(pasta / "jogo-demo.relatorio")["sha256"], *original);
}

// A program that is gone before its input is written: an error for the
// writer, never SIGPIPE (which would end this test program).
TEST_F(ProgramaAberto, EscreverParaQuemJaSaiuEErro) {
  auto p = iniciar("fechar_entrada=sim\nfim=codigo:0\n", jogo);
  ASSERT_TRUE(p.ok()) << p.erro();
  auto codigo = p->esperar();
  ASSERT_TRUE(codigo.ok());
  auto escrito = p->escrever_na_entrada("abc\n");
  ASSERT_FALSE(escrito.ok());
  EXPECT_NE(escrito.erro().find("Broken pipe"), std::string::npos) << escrito.erro();
}

}  // namespace
}  // namespace orvan
