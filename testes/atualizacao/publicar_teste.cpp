// orvan-publicar as a real child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "atualizacao/aplicacao_do_remendo.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/troca_do_exe.hpp"
#include "atualizacao/verificado.hpp"
#include "chave_de_teste.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::gravar_arquivo;
using teste::ler_arquivo;

// Runs the tool and keeps its standard output in `saida`; answers the exit code.
int publicar(const std::vector<std::string>& args, std::string& saida) {
  std::vector<std::string> argv = {teste::binario("orvan-publicar")};
  argv.insert(argv.end(), args.begin(), args.end());
  teste::ProcessoFilho publicador(argv);
  publicador.fechar_entrada();
  auto fim = publicador.esperar_fim(std::chrono::seconds(60));
  saida = publicador.texto(teste::Fluxo::Saida);
  return fim && WIFEXITED(*fim) ? WEXITSTATUS(*fim) : -1;
}

TEST(Publicar, ChaveSecretaNovaSoDoDonoEPublicaVerificavel) {
  teste::PastaTemporaria pasta;
  const fs::path& raiz = pasta.caminho();
  const fs::path chave = raiz / "chave";
  std::string publica, saida;
  ASSERT_EQ(publicar({"chave", "--saida", chave.string()}, publica), 0);
  EXPECT_TRUE(std::regex_match(publica, std::regex("[0-9a-f]{64}\n"))) << publica;
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string secreta = ler_arquivo(chave);
  EXPECT_EQ(publica.find(secreta.substr(0, 64)), std::string::npos);
  // Never over an existing key.
  EXPECT_NE(publicar({"chave", "--saida", chave.string()}, saida), 0);
  EXPECT_EQ(ler_arquivo(chave), secreta);

  gravar_arquivo(raiz / "ORVAN.exe", "jogo");
  ASSERT_EQ(publicar({"publicar", "--chave", chave.string(), "--versao", "1.0", "--jogo", (raiz / "ORVAN.exe").string(),
                      "--pasta", (raiz / "pub").string()},
                     saida),
            0);
  const std::string manifesto = ler_arquivo(raiz / "pub" / "manifest.json");
  auto m = atualizacao::verificar_e_ler_manifesto(publica.substr(0, 64), ler_arquivo(raiz / "pub" / "manifest.sig"),
                                                  manifesto);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(ler_arquivo(raiz / "pub" / "exe" / m->exe.sha256), "jogo");
  EXPECT_FALSE(m->launcher.has_value());
  EXPECT_EQ(atualizacao::ler_dica(ler_arquivo(raiz / "pub" / "versao.json")),
            atualizacao::montar_verificado(*m).manifesto_sha256);
}

// Each publication's serie passes the folder's: the tool counts on from the
// manifest already there and refuses a serie that would go back.
TEST(Publicar, SerieSobeComAPastaENuncaVolta) {
  teste::PastaTemporaria pasta;
  const fs::path& raiz = pasta.caminho();
  const std::string chave = std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt";
  gravar_arquivo(raiz / "ORVAN.exe", "jogo");
  const fs::path pub = raiz / "pub";
  auto publicar_com = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "publicar", "--chave",   chave, "--versao", "1.0", "--jogo", (raiz / "ORVAN.exe").string(),
        "--pasta",  pub.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string saida;
    return publicar(args, saida);
  };
  auto serie = [&]() -> std::optional<uint64_t> {
    auto m = atualizacao::verificar_e_ler_manifesto(teste::chave_publica_de_teste(), ler_arquivo(pub / "manifest.sig"),
                                                    ler_arquivo(pub / "manifest.json"));
    if (!m) return std::nullopt;
    return m->serie;
  };

  ASSERT_EQ(publicar_com({}), 0);
  EXPECT_EQ(serie(), 1u);
  ASSERT_EQ(publicar_com({}), 0);
  EXPECT_EQ(serie(), 2u);
  ASSERT_EQ(publicar_com({"--serie", "10"}), 0);
  EXPECT_EQ(serie(), 10u);

  // Not above the folder's: refused before a file is touched.
  const std::string antes = ler_arquivo(pub / "manifest.json") + ler_arquivo(pub / "versao.json");
  for (const char* recusada : {"10", "9", "0", "-1", "x", "99999999999999999999"}) {
    SCOPED_TRACE(recusada);
    EXPECT_NE(publicar_com({"--serie", std::string(recusada)}), 0);
    EXPECT_EQ(ler_arquivo(pub / "manifest.json") + ler_arquivo(pub / "versao.json"), antes);
  }

  // A folder published without a serie counts as 0; one whose manifest cannot
  // be read stops the tool, which cannot know the serie to pass.
  gravar_arquivo(pub / "manifest.json", R"({"formato":1,"versao":"0.9","exe":{}})");
  ASSERT_EQ(publicar_com({}), 0);
  EXPECT_EQ(serie(), 1u);
  gravar_arquivo(pub / "manifest.json", "{nao e json");
  EXPECT_NE(publicar_com({}), 0);
  EXPECT_EQ(ler_arquivo(pub / "manifest.json"), "{nao e json");
}

// A new publication carries patches from the folder's previous game and
// launcher, each one that really turns the old file into the new one, and
// keeps the earlier patches that still lead to a published file.
TEST(Publicar, RemendosDosExesAnteriores) {
  teste::PastaTemporaria pasta;
  const fs::path& raiz = pasta.caminho();
  const std::string chave = std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt";
  const fs::path pub = raiz / "pub";
  auto publicar_versao = [&](const std::string& jogo, const std::string& launcher,
                             std::vector<std::string> extra = {}) {
    gravar_arquivo(raiz / "ORVAN.exe", jogo);
    gravar_arquivo(raiz / "launcher.exe", launcher);
    std::vector<std::string> args = {"publicar",
                                     "--chave",
                                     chave,
                                     "--versao",
                                     "1",
                                     "--jogo",
                                     (raiz / "ORVAN.exe").string(),
                                     "--launcher",
                                     (raiz / "launcher.exe").string(),
                                     "--pasta",
                                     pub.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string saida;
    EXPECT_EQ(publicar(args, saida), 0);
    auto m = atualizacao::verificar_e_ler_manifesto(teste::chave_publica_de_teste(), ler_arquivo(pub / "manifest.sig"),
                                                    ler_arquivo(pub / "manifest.json"));
    EXPECT_TRUE(m.ok());
    return m.ok() ? m->remendos : std::vector<atualizacao::Remendo>{};
  };
  // Applies the published patch to `de` and answers the result.
  auto aplicar = [&](const atualizacao::Remendo& r, const std::string& de) {
    gravar_arquivo(raiz / "instalado", de);
    auto remendo = plataforma::abrir_para_leitura(pub / "exe" / r.sha256);
    auto saida = atualizacao::criar_temporario(raiz / "resultado");
    if (!remendo || !saida) return std::string("sem arquivos");
    auto sha = atualizacao::aplicar_remendo(raiz / "instalado", *remendo, saida->arquivo(),
                                            fs::file_size(pub / "exe" / r.para));
    (void)plataforma::fechar(*remendo);
    if (!sha || *sha != r.para) return std::string("nao aplicou");
    return ler_arquivo(saida->caminho());
  };
  const std::string jogo1 = teste::bytes_de_teste(200000, 1), launcher1 = teste::bytes_de_teste(100000, 2);
  std::string jogo2 = jogo1;
  jogo2.replace(50000, 10, "0123456789");
  std::string launcher3 = launcher1;
  launcher3.insert(700, "novo");
  auto sha_de = [](const std::string& b) { return teste::sha256_hex_de_teste(b); };

  EXPECT_TRUE(publicar_versao(jogo1, launcher1).empty());  // a first publication
  auto r2 = publicar_versao(jogo2, launcher1);
  ASSERT_EQ(r2.size(), 1u);
  EXPECT_EQ(r2[0].de, sha_de(jogo1));
  EXPECT_EQ(r2[0].para, sha_de(jogo2));
  EXPECT_LT(r2[0].tamanho, 1000u);
  EXPECT_EQ(fs::file_size(pub / "exe" / r2[0].sha256), r2[0].tamanho);
  EXPECT_TRUE(aplicar(r2[0], jogo1) == jogo2);

  // Only the launcher changes: its patch, and the game's patch kept.
  auto r3 = publicar_versao(jogo2, launcher3);
  ASSERT_EQ(r3.size(), 2u);
  EXPECT_EQ(r3[0].de, sha_de(launcher1));
  EXPECT_EQ(r3[0].para, sha_de(launcher3));
  EXPECT_TRUE(aplicar(r3[0], launcher1) == launcher3);
  EXPECT_EQ(r3[1], r2[0]);

  // Turned off; and a patch no smaller than its file is never listed.
  EXPECT_TRUE(publicar_versao(jogo1, launcher1, {"--sem-remendos"}).empty());
  EXPECT_FALSE(ler_arquivo(pub / "manifest.json").find("remendos") != std::string::npos);
  EXPECT_TRUE(publicar_versao("j", "l").empty());
}

}  // namespace
}  // namespace orvan
