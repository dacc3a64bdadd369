// idioma_da_tela through the real headless core, started as a child process
// with its own environment.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "nucleo/leitura_de_registros.hpp"

namespace orvan {
namespace {

using Ambiente = std::map<std::string, std::optional<std::string>>;

// Runs orvan-nucleo with `ambiente` as its whole environment, writes `entrada`
// to its standard input, closes it, and answers everything it wrote on its
// standard output once it has ended.
std::string rodar_nucleo(const Ambiente& ambiente, const std::string& entrada) {
  teste::ProcessoFilho nucleo({teste::binario("orvan-nucleo")}, ambiente, teste::BaseDoAmbiente::Vazia);
  nucleo.enviar(entrada);
  nucleo.fechar_entrada();
  auto fim = nucleo.esperar_fim(std::chrono::seconds(60));
  EXPECT_TRUE(fim && WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0) << fim.value_or(-1);
  return nucleo.texto(teste::Fluxo::Saida);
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
  const Ambiente ambiente = {{"XDG_CONFIG_HOME", config.string()},
                             {"XDG_DATA_HOME", (pasta.caminho() / "dados").string()},
                             {"HOME", pasta.caminho().string()},
                             {"LANG", "pt_BR.UTF-8"}};
  const std::string pedido = R"({"id":1,"cmd":"idioma_da_tela","args":{}})";  // the line feed is added

  teste::gravar_arquivo(config / "VARK" / "OrvAN" / "config.json",
                        "{\n  \"general\": {\n    \"lang\": \"Eng\"\n  }\n}\n");
  std::string saida = rodar_nucleo(ambiente, pedido);
  EXPECT_EQ(resposta(saida, 1), Json::parse(R"({"id":1,"ok":"en"})")) << saida;

  // Without the member the user's interface language answers.
  teste::gravar_arquivo(config / "VARK" / "OrvAN" / "config.json", "{\n  \"general\": {\n  }\n}\n");
  saida = rodar_nucleo(ambiente, pedido);
  EXPECT_EQ(resposta(saida, 1), Json::parse(R"({"id":1,"ok":"pt"})")) << saida;
}

}  // namespace
}  // namespace orvan
