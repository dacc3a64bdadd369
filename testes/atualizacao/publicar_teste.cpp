// orvan-publicar as a real child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "apoio/pasta_temporaria.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/verificado.hpp"

extern char** environ;

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::gravar_arquivo;
using teste::ler_arquivo;

// Runs the tool with its standard output in a file; answers the exit code.
int publicar(const std::vector<std::string>& args, const fs::path& saida) {
  std::vector<std::string> argv = {std::string(ORVAN_BIN) + "/orvan-publicar"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int r = ::posix_spawn(&pid, a[0], &acoes, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return -1;
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(Publicar, ChaveSecretaNovaSoDoDonoEPublicaVerificavel) {
  const fs::path raiz = fs::temp_directory_path() / ("orvan-publicar-" + std::to_string(::getpid()));
  fs::remove_all(raiz);
  fs::create_directories(raiz);
  const fs::path chave = raiz / "chave";
  ASSERT_EQ(publicar({"chave", "--saida", chave.string()}, raiz / "saida"), 0);
  const std::string publica = ler_arquivo(raiz / "saida");
  EXPECT_TRUE(std::regex_match(publica, std::regex("[0-9a-f]{64}\n"))) << publica;
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string secreta = ler_arquivo(chave);
  EXPECT_EQ(publica.find(secreta.substr(0, 64)), std::string::npos);
  // Never over an existing key.
  EXPECT_NE(publicar({"chave", "--saida", chave.string()}, raiz / "saida2"), 0);
  EXPECT_EQ(ler_arquivo(chave), secreta);

  std::ofstream(raiz / "ORVAN.exe") << "jogo";
  ASSERT_EQ(publicar({"publicar", "--chave", chave.string(), "--versao", "1.0", "--jogo", (raiz / "ORVAN.exe").string(),
                      "--pasta", (raiz / "pub").string()},
                     raiz / "saida3"),
            0);
  const std::string manifesto = ler_arquivo(raiz / "pub" / "manifest.json");
  auto m = atualizacao::verificar_e_ler_manifesto(publica.substr(0, 64), ler_arquivo(raiz / "pub" / "manifest.sig"),
                                                  manifesto);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(ler_arquivo(raiz / "pub" / "exe" / m->exe.sha256), "jogo");
  EXPECT_FALSE(m->launcher.has_value());
  EXPECT_EQ(atualizacao::ler_dica(ler_arquivo(raiz / "pub" / "versao.json")),
            atualizacao::montar_verificado(*m).manifesto_sha256);
  fs::remove_all(raiz);
}

}  // namespace
}  // namespace orvan
