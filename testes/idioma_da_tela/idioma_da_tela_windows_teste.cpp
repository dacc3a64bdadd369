// The page's language under one Windows display language, run under Wine once
// per language (CMakeLists.txt here): LC_ALL names the display language and
// ORVAN_IDIOMA_ESPERADO the page's language when the game's settings name none.
// By hand: LC_ALL=pt_BR.UTF-8 ORVAN_IDIOMA_ESPERADO=pt
//   scripts/wine-de-teste.sh build-windows/bin/teste_idioma_da_tela.exe
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "plataforma/windows/nome_do_idioma.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::teste {
namespace {

namespace fs = std::filesystem;

std::string variavel(const char* nome) {
  const char* v = std::getenv(nome);
  return v ? v : "";
}

// The locale name LC_ALL asks for, as Windows writes it: "pt-BR" for pt_BR.UTF-8.
std::string localidade_pedida() {
  std::string s = variavel("LC_ALL");
  s = s.substr(0, s.find_first_of(".@"));
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// The locale name of the user's UI language as Wine gives it.
std::string localidade_da_interface() {
  wchar_t nome[LOCALE_NAME_MAX_LENGTH];
  if (::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), nome, LOCALE_NAME_MAX_LENGTH, 0) == 0)
    return "(nenhum)";
  return plataforma::para_utf8(nome);
}

class IdiomaDaTelaNoWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(esperado_.empty()) << "ORVAN_IDIOMA_ESPERADO is unset: run through ctest, or as the top of this "
                                       "file says";
    // Wine took the display language asked for; otherwise the rows that
    // expect English would pass on Wine's default, English.
    ASSERT_EQ(localidade_da_interface(), localidade_pedida()) << "LC_ALL=" << variavel("LC_ALL");
  }

  const std::string esperado_ = variavel("ORVAN_IDIOMA_ESPERADO");
};

std::string com_lang(const std::string& valor) {
  return "{\n  \"general\": {\n    \"lang\": \"" + valor + "\"\n  }\n}\n";
}

TEST_F(IdiomaDaTelaNoWindows, PeloNucleoArquivoDoJogoOuIdiomaDaInterface) {
  struct Caso {
    const char* nome;
    std::optional<std::string> arquivo;  // nullopt: no file
    std::string esperado;
  };
  const Caso casos[] = {
      {"sem arquivo", std::nullopt, esperado_},
      {"sem o membro", "{\n  \"general\": {\n    \"outro\": 1\n  }\n}\n", esperado_},
      {"eng minusculo", com_lang("eng"), esperado_},
      {"Eng", com_lang("Eng"), "en"},
      {"Por", com_lang("Por"), "pt"},
      {"Spn", com_lang("Spn"), "es"},
  };
  // One core for every case: it reads the file afresh on each call.
  NucleoFilho nucleo;
  auto idioma = [&] { return ok_da_resposta(nucleo.resposta(nucleo.chamar("idioma_da_tela"))); };
  const fs::path caminho = nucleo.pasta().caminho() / "config" / "VARK" / "OrvAN" / "config.json";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(caminho);
    if (c.arquivo) gravar_arquivo(caminho, *c.arquivo);
    EXPECT_EQ(idioma(), c.esperado);
  }

  // A folder in the file's place cannot be read (Windows refuses to open it).
  fs::remove_all(caminho);
  fs::create_directories(caminho);
  EXPECT_EQ(idioma(), esperado_);
}

// The name does not depend on the display language the run was given: an
// identifier without a language of its own must not take the user's locale.
TEST_F(IdiomaDaTelaNoWindows, NomeDoIdentificadorSemOIdiomaDoUsuario) {
  const std::pair<unsigned short, const char*> casos[] = {
      {0x0416, "pt"}, {0x0816, "pt"}, {0x0c0a, "es"}, {0x080a, "es"}, {0x0409, "en"},
      {0x0407, "de"}, {0x0c00, ""},   {0x1400, ""},   {0x1000, ""},   {0x0000, ""},
  };
  for (const auto& [identificador, nome] : casos) {
    SCOPED_TRACE(identificador);
    EXPECT_EQ(plataforma::nome_do_idioma(identificador), nome);
  }
}

}  // namespace
}  // namespace orvan::teste
