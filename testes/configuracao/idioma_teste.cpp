#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "configuracao/idioma_do_jogo.hpp"

namespace orvan::configuracao {
namespace {

// The language read goes through the real environment (roaming folder and UI
// language), so each case sets the variables and puts them back after.
class IdiomaDoJogoTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVariaveis)
      if (const char* valor = std::getenv(v)) antes_[v] = valor;
    for (const char* v : kVariaveis) ::unsetenv(v);
    ::setenv("XDG_CONFIG_HOME", pasta_.caminho().c_str(), 1);
  }
  void TearDown() override {
    for (const char* v : kVariaveis) ::unsetenv(v);
    for (auto& [v, valor] : antes_) ::setenv(v.c_str(), valor.c_str(), 1);
  }
  std::filesystem::path arquivo() const { return pasta_.caminho() / "VARK" / "OrvAN" / "config.json"; }

  static constexpr const char* kVariaveis[] = {"XDG_CONFIG_HOME", "HOME", "LANG", "LC_ALL", "LC_MESSAGES"};
  std::map<std::string, std::string> antes_;
  teste::PastaTemporaria pasta_;
};

std::string com_lang(const std::string& valor) { return "{\n  \"general\": {\n    \"lang\": " + valor + "\n  }\n}\n"; }

TEST_F(IdiomaDoJogoTeste, ArquivoOuIdiomaDaInterface) {
  struct Caso {
    const char* nome;
    std::optional<std::string> arquivo;  // nullopt: no file
    const char* lang;                    // LANG, or nullptr for none
    std::string_view esperado;
  };
  const Caso casos[] = {
      {"Eng com interface portuguesa", com_lang("\"Eng\""), "pt_BR.UTF-8", "en"},
      {"Spn", com_lang("\"Spn\","), "en_US.UTF-8", "es"},
      {"Por", com_lang("\"Por\""), "es_ES.UTF-8", "pt"},
      {"por minusculo cai na interface", com_lang("\"por\""), "es_ES.UTF-8", "es"},
      {"eng minusculo cai na interface", com_lang("\"eng\""), "pt_BR.UTF-8", "pt"},
      {"sem o membro", "{\n  \"general\": {\n    \"outro\": 1\n  }\n}\n", "pt_BR.UTF-8", "pt"},
      {"membro fora da secao", "{\n\"lang\": \"Eng\"\n}\n", "pt_PT", "pt"},
      {"arquivo numa linha", R"({"general": {"lang": "Eng"}})", "pt_BR", "pt"},
      {"sem arquivo, espanhol", std::nullopt, "es_MX.UTF-8", "es"},
      {"sem arquivo, outra lingua", std::nullopt, "de_DE.UTF-8", "en"},
      {"sem arquivo nem lingua", std::nullopt, nullptr, "en"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(pasta_.caminho() / "VARK");
    if (c.arquivo) teste::gravar_arquivo(arquivo(), *c.arquivo);
    if (c.lang)
      ::setenv("LANG", c.lang, 1);
    else
      ::unsetenv("LANG");
    EXPECT_EQ(codigo_do_idioma_do_jogo(), c.esperado);
  }
}

TEST_F(IdiomaDoJogoTeste, ArquivoIlegivelOuSemPastaCaiNaInterface) {
  ::setenv("LANG", "es_ES.UTF-8", 1);
  std::filesystem::create_directories(arquivo());  // a folder in place of the file
  EXPECT_EQ(idioma_do_jogo(), IdiomaDoJogo::Espanhol);

  ::unsetenv("XDG_CONFIG_HOME");  // no roaming folder at all (HOME is unset too)
  EXPECT_EQ(idioma_do_jogo(), IdiomaDoJogo::Espanhol);
}

TEST(EstadoDoJogo, ProcessoOrvanEmOutraCaixaContaComoRodando) {
  // A real process whose executable is named orvan.EXE.
  teste::PastaTemporaria pasta;
  auto exe = pasta.caminho() / "orvan.EXE";
  std::filesystem::copy_file("/bin/sleep", exe);
  // The child has been executed once the constructor returns.
  teste::ProcessoFilho jogo({exe.string(), "30"});
  EXPECT_EQ(estado_do_jogo(), EstadoDoJogo::Rodando);
}

}  // namespace
}  // namespace orvan::configuracao
