// --depois-de through the real orvan-nucleo, with the wait for the previous
// launcher shortened.
#include <gtest/gtest.h>

#include "apoio/nucleo_filho.hpp"

namespace orvan {
namespace {

using teste::NucleoFilho;

std::vector<std::string> linhas_de_instancia(NucleoFilho& nucleo) {
  // Start-up is done once a call is answered.
  nucleo.resposta(nucleo.chamar("registrar_da_tela", {{"texto", "pronto"}}));
  std::vector<std::string> ls;
  for (const auto& l : nucleo.mensagens_do_arquivo())
    if (l.starts_with("[instancia]")) ls.push_back(l);
  return ls;
}

TEST(DepoisDe, AnteriorQueNaoSaiDeixaALinha) {
  teste::ProcessoFilho anterior({"/bin/sleep", "60"});
  const std::string pid = std::to_string(anterior.pid());
  NucleoFilho nucleo({"--espera-do-anterior-ms", "200", "--depois-de", "+" + pid});
  EXPECT_EQ(linhas_de_instancia(nucleo),
            std::vector<std::string>{"[instancia] o launcher anterior (" + pid +
                                     ") nao saiu a tempo; esta abertura sobe sem a trava de instancia unica"});
  auto ls = nucleo.mensagens_do_arquivo();
  ASSERT_GE(ls.size(), 2u);
  EXPECT_EQ(ls[0], "[abertura] launcher 1.0.0 abrindo");
}

TEST(DepoisDe, AnteriorQueJaSaiuOuInvalidoNaoDeixaLinha) {
  teste::ProcessoFilho morto({"/bin/true"});
  ASSERT_TRUE(morto.esperar_fim());
  for (const std::string& valor : {std::to_string(morto.pid()), std::string("4294967295"), std::string("-5")}) {
    SCOPED_TRACE(valor);
    NucleoFilho nucleo({"--espera-do-anterior-ms", "60000", "--depois-de", valor});
    EXPECT_TRUE(linhas_de_instancia(nucleo).empty());
  }
}

TEST(DepoisDe, AnteriorQueSaiDentroDaEspera) {
  // The previous launcher ends as soon as the test closes its input.
  teste::ProcessoFilho anterior({"/bin/cat"});
  NucleoFilho nucleo({"--espera-do-anterior-ms", "60000", "--depois-de", std::to_string(anterior.pid())});
  anterior.fechar_entrada();
  EXPECT_TRUE(linhas_de_instancia(nucleo).empty());
}

}  // namespace
}  // namespace orvan
