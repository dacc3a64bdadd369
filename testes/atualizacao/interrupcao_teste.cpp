// A download and a swap killed with SIGKILL half-way, in a child process
// (orvan-ajudante-troca): the folder keeps the old complete executable or the
// new complete one, and the next clean-up removes whatever else was left.
#include <gtest/gtest.h>

#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio_do_download.hpp"
#include "atualizacao/troca_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::atualizacao {
namespace {

using namespace std::chrono_literals;
using Nomes = std::vector<std::string>;

// The first line of the helper's standard output that starts with `prefixo`.
std::optional<std::string> linha_que_comeca(teste::ProcessoFilho& filho, const std::string& prefixo) {
  auto i = filho.esperar(
      teste::Fluxo::Saida, [&](const std::string& l) { return l.starts_with(prefixo); }, 0, 20s);
  if (!i) return std::nullopt;
  return filho.linhas(teste::Fluxo::Saida)[*i];
}

class Interrupcao : public ::testing::Test {
 protected:
  void SetUp() override {
    novo = teste::bytes_de_teste(2000000, 5);
    sha = *sha256_dos_bytes(novo);
    fs::create_directories(publicado.caminho() / "exe");
    teste::gravar_arquivo(publicado / ("exe/" + sha), novo);
    teste::gravar_arquivo(alvo, velho);
  }

  teste::ProcessoFilho ajudante(const std::string& modo, const std::string& parar_em = "") {
    std::map<std::string, std::optional<std::string>> ambiente;
    if (!parar_em.empty()) ambiente["ORVAN_AJUDANTE_PARAR_EM"] = parar_em;
    return teste::ProcessoFilho({teste::binario("orvan-ajudante-troca"), servidor.base(), sha,
                                 std::to_string(novo.size()), alvo.string(), modo},
                                ambiente);
  }

  // Whatever the moment of the kill: the target, if present, is whole (old or
  // new), a moved-aside file is the old one, and anything else is a .tmp.
  void conferir_pasta_depois_da_morte() {
    for (const auto& nome : teste::nomes_na_pasta(pasta.caminho())) {
      const std::string conteudo = teste::ler_arquivo(pasta / nome);
      if (nome == "ORVAN.exe")
        EXPECT_TRUE(conteudo == velho || conteudo == novo);
      else if (nome == "ORVAN.exe.antigo")
        EXPECT_EQ(conteudo, velho);
      else
        EXPECT_TRUE(nome.starts_with("ORVAN.exe.") && nome.ends_with(".tmp")) << nome;
    }
  }

  std::string conteudo_depois_da_limpeza() {
    limpar_sobras({alvo});
    EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
    return teste::ler_arquivo(alvo);
  }

  teste::RegistroDoTeste registro;
  teste::PastaTemporaria publicado, pasta;
  teste::ServidorDeAtualizacao servidor{publicado.caminho()};
  fs::path alvo = pasta / "ORVAN.exe";
  std::string velho = "exe velho inteiro", novo, sha;
};

TEST_F(Interrupcao, MortoNoMeioDoDownload) {
  servidor.falhar(teste::FalhaDoServidor::parar_apos(800000));
  auto filho = ajudante("substituir");
  ASSERT_TRUE(linha_que_comeca(filho, "criado "));
  ASSERT_TRUE(servidor.esperar_parada(20s));
  filho.matar();
  conferir_pasta_depois_da_morte();
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()).size(), 2u);
  EXPECT_EQ(conteudo_depois_da_limpeza(), velho);
}

TEST_F(Interrupcao, MortoEmCadaPassoDaTroca) {
  struct Caso {
    std::string modo, parar_em;
    Nomes antes_da_limpeza;  // with "*.tmp" for the temporary file
  };
  for (const Caso& c :
       {Caso{"substituir", "baixado", {"*.tmp", "ORVAN.exe"}}, Caso{"substituir", "conferido", {"*.tmp", "ORVAN.exe"}},
        Caso{"afastar", "conferido", {"*.tmp", "ORVAN.exe"}},
        Caso{"afastar", "afastado", {"*.tmp", "ORVAN.exe.antigo"}}}) {
    SCOPED_TRACE(c.modo + " " + c.parar_em);
    auto filho = ajudante(c.modo, c.parar_em);
    ASSERT_EQ(linha_que_comeca(filho, "parado "), "parado " + c.parar_em);
    filho.matar();
    conferir_pasta_depois_da_morte();
    Nomes nomes;
    for (auto n : teste::nomes_na_pasta(pasta.caminho())) nomes.push_back(n.ends_with(".tmp") ? "*.tmp" : n);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, c.antes_da_limpeza);
    EXPECT_EQ(conteudo_depois_da_limpeza(), velho);
  }
}

TEST_F(Interrupcao, SemMorteONovoFicaSozinho) {
  for (const std::string modo : {"substituir", "afastar"}) {
    teste::gravar_arquivo(alvo, velho);
    auto filho = ajudante(modo);
    EXPECT_EQ(linha_que_comeca(filho, "trocado"), "trocado");
    EXPECT_EQ(filho.esperar_fim(60s), 0);
    conferir_pasta_depois_da_morte();
    EXPECT_EQ(conteudo_depois_da_limpeza(), novo);
  }
}

}  // namespace
}  // namespace orvan::atualizacao
