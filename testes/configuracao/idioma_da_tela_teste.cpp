// idioma_da_tela through the real headless core, started as a child process
// with its own environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nucleo/leitura_de_registros.hpp"
#include "pasta_temporaria.hpp"

namespace orvan {
namespace {

// Runs orvan-nucleo with `ambiente` as its whole environment, writes `entrada`
// to its standard input, closes it, and answers everything it wrote on its
// standard output once it has ended.
std::string rodar_nucleo(const std::vector<std::string>& ambiente, const std::string& entrada) {
  int para_filho[2], do_filho[2];
  EXPECT_EQ(::pipe2(para_filho, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(do_filho, O_CLOEXEC), 0);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, para_filho[0], 0);
  posix_spawn_file_actions_adddup2(&acoes, do_filho[1], 1);
  std::string exe = std::string(ORVAN_BIN) + "/orvan-nucleo";
  std::vector<char*> argv{exe.data(), nullptr};
  std::vector<std::string> copia = ambiente;
  std::vector<char*> envp;
  for (auto& v : copia) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int r = ::posix_spawn(&pid, exe.c_str(), &acoes, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acoes);
  ::close(para_filho[0]);
  ::close(do_filho[1]);
  EXPECT_EQ(r, 0) << exe;
  if (r == 0) {
    EXPECT_EQ(::write(para_filho[1], entrada.data(), entrada.size()), static_cast<ssize_t>(entrada.size()));
  }
  ::close(para_filho[1]);
  std::string saida;
  char buf[4096];
  for (ssize_t n; (n = ::read(do_filho[0], buf, sizeof buf)) > 0;) saida.append(buf, static_cast<size_t>(n));
  ::close(do_filho[0]);
  if (r == 0) {
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  }
  return saida;
}

// The answer to request `id` among the output lines.
Json resposta(const std::string& saida, int id) {
  size_t inicio = 0;
  while (inicio < saida.size()) {
    size_t fim = saida.find('\n', inicio);
    if (fim == std::string::npos) fim = saida.size();
    auto linha = leitura::ler_json(std::string_view(saida).substr(inicio, fim - inicio));
    if (linha && linha->is_object() && linha->value("id", Json()) == id) return *linha;
    inicio = fim + 1;
  }
  return nullptr;
}

TEST(IdiomaDaTela, PeloNucleoComArquivoDoJogoEIdiomaDaInterface) {
  teste::PastaTemporaria pasta;
  const auto config = pasta.caminho() / "config";
  const std::vector<std::string> ambiente = {"XDG_CONFIG_HOME=" + config.string(),
                                             "XDG_DATA_HOME=" + (pasta.caminho() / "dados").string(),
                                             "HOME=" + pasta.caminho().string(), "LANG=pt_BR.UTF-8"};
  const std::string pedido = R"({"id":1,"cmd":"idioma_da_tela","args":{}})"
                             "\n";

  teste::escrever(config / "VARK" / "OrvAN" / "config.json", "{\n  \"general\": {\n    \"lang\": \"Eng\"\n  }\n}\n");
  std::string saida = rodar_nucleo(ambiente, pedido);
  EXPECT_EQ(resposta(saida, 1), Json::parse(R"({"id":1,"ok":"en"})")) << saida;

  // Without the member the user's interface language answers.
  teste::escrever(config / "VARK" / "OrvAN" / "config.json", "{\n  \"general\": {\n  }\n}\n");
  saida = rodar_nucleo(ambiente, pedido);
  EXPECT_EQ(resposta(saida, 1), Json::parse(R"({"id":1,"ok":"pt"})")) << saida;
}

}  // namespace
}  // namespace orvan
