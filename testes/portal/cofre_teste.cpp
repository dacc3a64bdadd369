// The session vault over an in-memory credential store (the real Secret
// Service cannot be made to refuse on request; it has its own test,
// servico_de_segredos.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "apoio/credenciais_em_memoria.hpp"
#include "portal/cofre.hpp"

namespace orvan {
namespace {

using teste::CredenciaisEmMemoria;
using Falha = CredenciaisEmMemoria::Falha;
using enum GravacaoNoCofre;

const std::string kServico = "com.orvan.launcher";
const std::string kUsuario = "sessao-portal";

std::vector<std::string> cookie(const std::string& valor) {
  return {"orvan_conta=" + valor + "; Path=/; HttpOnly; Secure"};
}

class CofreTeste : public ::testing::Test {
 protected:
  std::shared_ptr<CredenciaisEmMemoria> armazem = std::make_shared<CredenciaisEmMemoria>();
  std::mutex trava_das_linhas;
  std::vector<std::string> linhas;

  Cofre::Registrador registrador() {
    return [this](std::string_view l) {
      std::lock_guard t(trava_das_linhas);
      linhas.emplace_back(l);
    };
  }
  Cofre cofre{armazem, registrador()};

  std::optional<std::string> guardado() const { return armazem->entrada(kServico, kUsuario); }
  std::optional<std::string> lido() {
    auto r = cofre.ler_sessao();
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::nullopt;
  }

  // Every value these tests keep starts with "segredo"; none may reach the log.
  void TearDown() override {
    for (const auto& l : linhas) EXPECT_EQ(l.find("segredo"), std::string::npos) << l;
  }
};

TEST(CookieDaSessao, RegraDosCabecalhosSetCookie) {
  struct Caso {
    std::vector<std::string> cabecalhos;
    std::optional<std::string> sessao;
  };
  const Caso casos[] = {
      {{}, std::nullopt},
      {{"orvan_conta=abc"}, "abc"},
      {{"orvan_conta=abc; Path=/; HttpOnly; Secure; SameSite=Lax"}, "abc"},
      {{" orvan_conta = abc ;Path=/"}, "abc"},
      {{"\torvan_conta=\tabc\t"}, "abc"},
      {{"orvan_conta=a=b=="}, "a=b=="},
      // An empty value is a session the portal ended.
      {{"orvan_conta="}, ""},
      {{"orvan_conta=; Max-Age=0; Path=/"}, ""},
      // Other cookies are not the session.
      {{"outro=1", "orvan_contas=2", "Orvan_conta=3", "x=1; orvan_conta=4"}, std::nullopt},
      // No "=" before the first ";": not a cookie pair.
      {{"orvan_conta", "orvan_conta; orvan_conta=x"}, std::nullopt},
      // The first matching header wins.
      {{"outro=1", "orvan_conta=primeiro", "orvan_conta=segundo"}, "primeiro"},
      // Bytes outside tab and 0x20..0x7E spoil the whole header; a later one is used.
      {{"orvan_conta=caf\xC3\xA9", "orvan_conta=bom"}, "bom"},
      {{"orvan_conta=a\x7F"}, std::nullopt},
      {{std::string("orvan_conta=a\0b", 15)}, std::nullopt},
      {{"orvan_conta=abc\r\nSet-Cookie: x=1"}, std::nullopt},
  };
  for (const auto& c : casos) {
    std::string nome;
    for (const auto& h : c.cabecalhos) nome += "[" + h + "]";
    EXPECT_EQ(sessao_na_resposta(c.cabecalhos), c.sessao) << nome;
  }
}

TEST_F(CofreTeste, GeracoesCrescemDesdeZero) {
  EXPECT_EQ(cofre.geracao_atual(), 0u);
  EXPECT_EQ(cofre.nova_geracao(), 1u);
  EXPECT_EQ(cofre.nova_geracao(), 2u);
  EXPECT_EQ(cofre.geracao_atual(), 2u);
}

TEST_F(CofreTeste, GravaNaGeracaoAtualEDepoisLeDaMemoria) {
  const auto g = cofre.nova_geracao();
  EXPECT_EQ(cofre.guardar_da_resposta(cookie("segredo-1"), g), Feita);
  EXPECT_EQ(guardado(), "segredo-1");
  EXPECT_EQ(lido(), "segredo-1");
  EXPECT_EQ(armazem->leituras(), 0);  // the memory copy answers
  // A later write under the same generation replaces both.
  EXPECT_EQ(cofre.guardar_da_resposta(cookie("segredo-2"), g), Feita);
  EXPECT_EQ(guardado(), "segredo-2");
  EXPECT_EQ(lido(), "segredo-2");
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, RespostaAtrasadaDeUmaEntradaSubstituidaNaoGrava) {
  const auto entrar = cofre.nova_geracao();
  // sign-out runs while the sign-in waits for the portal
  const auto sair = cofre.nova_geracao();
  EXPECT_EQ(lido(), std::nullopt);
  EXPECT_EQ(cofre.apagar_sessao(sair), Feita);
  // the sign-in's reply arrives late
  EXPECT_EQ(cofre.guardar_da_resposta(cookie("segredo-atrasado"), entrar), Superada);
  EXPECT_EQ(linhas, std::vector<std::string>{"[cofre] uma entrada substituida quis gravar; ignorado"});
  EXPECT_EQ(armazem->gravacoes(), 0);
  EXPECT_EQ(guardado(), std::nullopt);
  EXPECT_EQ(lido(), std::nullopt);
}

TEST_F(CofreTeste, ApagarNumaGeracaoVelhaNaoMexeEmNada) {
  const auto velha = cofre.nova_geracao();
  const auto atual = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), atual), Feita);
  EXPECT_EQ(cofre.apagar_sessao(velha), Superada);
  // An empty cookie under an old generation is a delete, and ignored as one.
  EXPECT_EQ(cofre.guardar_da_resposta(cookie(""), velha), Superada);
  EXPECT_EQ(linhas, (std::vector<std::string>{"[cofre] uma entrada substituida quis apagar; ignorado",
                                              "[cofre] uma entrada substituida quis apagar; ignorado"}));
  EXPECT_EQ(armazem->apagamentos(), 0);
  EXPECT_EQ(guardado(), "segredo");
  EXPECT_EQ(lido(), "segredo");
}

TEST_F(CofreTeste, CookieVazioApagaASessaoGuardada) {
  armazem->por_entrada(kServico, kUsuario, "segredo-de-outra-execucao");
  const auto g = cofre.nova_geracao();
  EXPECT_EQ(cofre.guardar_da_resposta({"orvan_conta="}, g), Feita);
  EXPECT_EQ(guardado(), std::nullopt);
  EXPECT_EQ(lido(), std::nullopt);
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, RespostaSemCookieDaSessaoDeixaOCofreIntocado) {
  const auto g = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), g), Feita);
  for (const auto& cabecalhos : {std::vector<std::string>{}, std::vector<std::string>{"outro=1; Path=/", "x=y"}}) {
    EXPECT_EQ(cofre.guardar_da_resposta(cabecalhos, g), std::nullopt);
    // also under an old generation: nothing to write, so nothing to refuse
    EXPECT_EQ(cofre.guardar_da_resposta(cabecalhos, g - 1), std::nullopt);
  }
  EXPECT_EQ(armazem->gravacoes(), 1);
  EXPECT_EQ(armazem->apagamentos(), 0);
  EXPECT_EQ(lido(), "segredo");
  EXPECT_TRUE(linhas.empty());
  EXPECT_EQ(nome_da_gravacao(std::optional<GravacaoNoCofre>()), "None");
}

TEST_F(CofreTeste, GravacaoRecusadaGuardaSoNaMemoria) {
  struct Caso {
    Falha falha;
    std::string linha;
  };
  for (const Caso& c :
       {Caso{Falha::Erro, "[cofre] falha ao guardar: recusado pelo armazem (gravar)"},
        Caso{Falha::Indisponivel, "[cofre] falha ao guardar: indisponivel: armazem fora do ar (gravar)"}}) {
    auto armazem = std::make_shared<CredenciaisEmMemoria>();
    std::vector<std::string> linhas;
    Cofre cofre(armazem, [&](std::string_view l) { linhas.emplace_back(l); });
    armazem->falhar_gravacao(c.falha);
    EXPECT_EQ(cofre.guardar_da_resposta(cookie("segredo"), cofre.nova_geracao()), Falhou);
    EXPECT_EQ(linhas, std::vector<std::string>{c.linha});
    // This run still has the session...
    auto r = cofre.ler_sessao();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, "segredo");
    // ...the next one does not.
    Cofre depois_de_reiniciar(armazem, [&](std::string_view l) { linhas.emplace_back(l); });
    auto r2 = depois_de_reiniciar.ler_sessao();
    ASSERT_TRUE(r2.ok());
    EXPECT_EQ(*r2, std::nullopt);
  }
}

TEST_F(CofreTeste, LeDoArmazemSemCopiarParaAMemoria) {
  armazem->por_entrada(kServico, kUsuario, "segredo-de-outra-execucao");
  EXPECT_EQ(lido(), "segredo-de-outra-execucao");
  EXPECT_EQ(lido(), "segredo-de-outra-execucao");
  EXPECT_EQ(armazem->leituras(), 2);
  // An empty secret is no session.
  armazem->por_entrada(kServico, kUsuario, "");
  EXPECT_EQ(lido(), std::nullopt);
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, FalhasAoLer) {
  armazem->por_entrada(kServico, kUsuario, "segredo");
  armazem->falhar_leitura(Falha::Indisponivel);
  auto indisponivel = cofre.ler_sessao();
  ASSERT_TRUE(indisponivel.ok());  // read as signed out
  EXPECT_EQ(*indisponivel, std::nullopt);

  armazem->falhar_leitura(Falha::Erro);
  EXPECT_FALSE(cofre.ler_sessao().ok());  // unreadable

  EXPECT_EQ(linhas, (std::vector<std::string>{"[cofre] indisponivel: armazem fora do ar (ler)",
                                              "[cofre] falha ao ler: recusado pelo armazem (ler)"}));

  // Once a session is kept in memory the store is not consulted.
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo-novo"), cofre.nova_geracao()), Feita);
  EXPECT_EQ(lido(), "segredo-novo");
}

TEST_F(CofreTeste, FalhasAoApagar) {
  const auto g = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), g), Feita);
  armazem->falhar_apagamento(Falha::Erro);
  EXPECT_EQ(cofre.apagar_sessao(g), Falhou);
  EXPECT_EQ(linhas, std::vector<std::string>{"[cofre] falha ao apagar: recusado pelo armazem (apagar)"});
  // The memory copy went even so; the entry is still in the store.
  EXPECT_EQ(guardado(), "segredo");
  EXPECT_EQ(lido(), "segredo");  // read back from the store

  // No store to delete from: counts as done, silently.
  linhas.clear();
  armazem->falhar_apagamento(Falha::Indisponivel);
  EXPECT_EQ(cofre.apagar_sessao(g), Feita);
  EXPECT_TRUE(linhas.empty());
  // Deleting what is not there is done too.
  armazem->falhar_apagamento(Falha::Nenhuma);
  EXPECT_EQ(cofre.apagar_sessao(g), Feita);
  EXPECT_EQ(cofre.apagar_sessao(g), Feita);
  EXPECT_EQ(guardado(), std::nullopt);
}

TEST_F(CofreTeste, DesfazerUmaGeracaoQueNaoGuardouNadaNaoMudaNada) {
  armazem->por_entrada(kServico, kUsuario, "segredo-de-outra-execucao");
  // Nothing kept yet: not even generation 0 (the start) owns the stored entry.
  EXPECT_EQ(cofre.desfazer_geracao(0), Superada);
  const auto g1 = cofre.nova_geracao();
  const auto g2 = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo-2"), g2), Feita);
  EXPECT_EQ(cofre.desfazer_geracao(g1), Superada);
  EXPECT_EQ(cofre.desfazer_geracao(g2 + 1), Superada);
  EXPECT_EQ(armazem->apagamentos(), 0);
  EXPECT_EQ(guardado(), "segredo-2");
  EXPECT_EQ(lido(), "segredo-2");
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, DesfazerUmaEntradaCanceladaTardeApagaOQueElaGuardou) {
  const auto google = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), google), Feita);
  cofre.nova_geracao();  // cancelled meanwhile
  // The current generation is not consulted.
  EXPECT_EQ(cofre.desfazer_geracao(google), Feita);
  EXPECT_EQ(guardado(), std::nullopt);
  EXPECT_EQ(lido(), std::nullopt);
  EXPECT_EQ(cofre.desfazer_geracao(google), Superada);  // owns nothing any more
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, DesfazerSoDaMemoriaQuandoOArmazemNaoGuardou) {
  armazem->por_entrada(kServico, kUsuario, "segredo-de-outra-execucao");
  armazem->falhar_gravacao(Falha::Erro);
  const auto g = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), g), Falhou);
  linhas.clear();
  EXPECT_EQ(cofre.desfazer_geracao(g), Feita);
  EXPECT_EQ(armazem->apagamentos(), 0);  // the entry belongs to another run
  EXPECT_EQ(lido(), "segredo-de-outra-execucao");
  EXPECT_TRUE(linhas.empty());
}

TEST_F(CofreTeste, DesfazerComFalhaDoArmazem) {
  const auto g = cofre.nova_geracao();
  ASSERT_EQ(cofre.guardar_da_resposta(cookie("segredo"), g), Feita);
  armazem->falhar_apagamento(Falha::Erro);
  EXPECT_EQ(cofre.desfazer_geracao(g), Falhou);
  EXPECT_EQ(linhas, std::vector<std::string>{"[cofre] falha ao apagar: recusado pelo armazem (apagar)"});
}

// A slow store read must not hold the vault: other commands go on meanwhile.
TEST_F(CofreTeste, LeituraDoArmazemNaoPrendeOCofre) {
  armazem->prender_leituras();
  auto leitura = std::async(std::launch::async, [&] { return cofre.ler_sessao(); });
  ASSERT_TRUE(armazem->leitura_presa_em(std::chrono::seconds(5)));
  auto escrita = std::async(std::launch::async,
                            [&] { return cofre.guardar_da_resposta(cookie("segredo"), cofre.nova_geracao()); });
  const bool escreveu = escrita.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  armazem->soltar_leituras();
  ASSERT_TRUE(escreveu);
  EXPECT_EQ(escrita.get(), Feita);
  auto r = leitura.get();
  ASSERT_TRUE(r.ok());
  // It may have seen the store before or after the write, nothing else.
  EXPECT_TRUE(*r == std::nullopt || *r == "segredo");
  EXPECT_EQ(lido(), "segredo");
}

}  // namespace
}  // namespace orvan
