// Executable replacement and the leftover clean-up, on real files in a
// temporary folder and with a real running program named ORVAN.exe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <thread>

#include "apoio_do_download.hpp"
#include "atualizacao/troca_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"

namespace orvan::atualizacao {
namespace {

using Nomes = std::vector<std::string>;

class Troca : public ::testing::Test {
 protected:
  // A temporary file beside `alvo_` holding the new executable.
  Temporario preparar(const std::string& conteudo) {
    Temporario t = criar_temporario(alvo).valor();
    EXPECT_TRUE(plataforma::escrever_tudo(t.arquivo(), conteudo).ok());
    return t;
  }

  teste::RegistroDoTeste registro;
  teste::PastaTemporaria pasta;
  fs::path alvo = pasta / "ORVAN.exe";
  std::string velho = "exe velho", novo = teste::bytes_de_teste(3 * 1048576 + 5, 11);
  std::string sha_novo = *sha256_dos_bytes(novo);
};

TEST_F(Troca, OTemporarioTemONomeCertoENasceNovo) {
  Temporario t = criar_temporario(alvo).valor();
  EXPECT_TRUE(std::regex_match(t.caminho().filename().string(), std::regex(R"(ORVAN\.exe\.[0-9a-f]{16}\.tmp)")));
  EXPECT_EQ(t.caminho().parent_path(), pasta.caminho());
#ifndef _WIN32  // every file may be run on Windows
  EXPECT_EQ(fs::status(t.caminho()).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
#endif
  Temporario outro = criar_temporario(alvo).valor();
  EXPECT_NE(outro.caminho(), t.caminho());
  auto caminho = t.caminho();
  { Temporario largado = std::move(t); }  // dropped without a swap: gone
  EXPECT_FALSE(fs::exists(caminho));
}

TEST_F(Troca, SemPoderCriarOTemporario) {
  // Permission bits do not stop root; a parent that is a file stops everyone.
  teste::gravar_arquivo(pasta / "arquivo", "x");
  auto r = criar_temporario(pasta / "arquivo" / "ORVAN.exe");
  ASSERT_FALSE(r.ok());
#ifdef _WIN32
  EXPECT_NE(r.erro().find("(3)"), std::string::npos) << r.erro();  // ERROR_PATH_NOT_FOUND
#else
  EXPECT_NE(r.erro().find("Not a directory"), std::string::npos) << r.erro();
#endif
}

TEST_F(Troca, SubstituiOJogo) {
  teste::gravar_arquivo(alvo, velho);
  ASSERT_TRUE(trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::substituir).ok());
  EXPECT_EQ(teste::ler_arquivo(alvo), novo);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
  EXPECT_TRUE(registro.linhas().empty());
}

TEST_F(Troca, AfastaOLauncherEPoeONovo) {
  teste::gravar_arquivo(alvo, velho);
  teste::gravar_arquivo(pasta / "ORVAN.exe.antigo", "mais velho ainda");
  ASSERT_TRUE(trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::afastar).ok());
  EXPECT_EQ(teste::ler_arquivo(alvo), novo);
  // Here the moved-aside file can be deleted even while it runs.
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});

  // Nothing to move aside: the new file just takes the name.
  fs::remove(alvo);
  ASSERT_TRUE(trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::afastar).ok());
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
}

TEST_F(Troca, UmByteTrocadoEDescartado) {
  teste::gravar_arquivo(alvo, velho);
  std::string estragado = novo;
  estragado[1048576] ^= 1;
  for (auto modo : {ModoDeTroca::substituir, ModoDeTroca::afastar}) {
    auto r = trocar(preparar(estragado), sha_novo, alvo, modo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), FalhaDaTroca::download);
    EXPECT_EQ(teste::ler_arquivo(alvo), velho);
    EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
  }
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 2u);
  const std::string esperado = "[atualizacao] o exe baixado nao e o do manifesto (" +
                               sha256_dos_bytes(estragado)->substr(0, 8) + " vs " + sha_novo.substr(0, 8) +
                               "); descartado";
  EXPECT_EQ(linhas[0], esperado);
}

#ifdef _WIN32
// The stand-in game of the test below: runs until its input closes.
TEST_F(Troca, JogoQueEspera) {
  if (!std::getenv("ORVAN_JOGO_QUE_ESPERA")) GTEST_SKIP() << "so como o jogo de outro teste";
  std::string linha;
  while (std::getline(std::cin, linha)) {
  }
}
#endif

TEST_F(Troca, JogoRodandoNaoETrocado) {
#ifdef _WIN32
  // This test program as the game, kept running by Troca.JogoQueEspera.
  fs::copy_file(*plataforma::executavel_atual(), alvo);
  teste::ProcessoFilho jogo({alvo.string(), "--gtest_filter=Troca.JogoQueEspera"}, {{"ORVAN_JOGO_QUE_ESPERA", "1"}});
#else
  fs::copy_file("/bin/sleep", alvo);
  teste::ProcessoFilho jogo({alvo.string(), "30"});
#endif
  const std::string velho_exe = teste::ler_arquivo(alvo);
  ASSERT_GT(jogo.pid(), 0);
  // The process shows its name once exec has happened.
  for (int i = 0; i < 2000 && !*plataforma::processo_rodando("orvan.EXE"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto r = trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::substituir);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), FalhaDaTroca::jogo_aberto);
  EXPECT_EQ(teste::ler_arquivo(alvo), velho_exe);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
#ifdef _WIN32
  // Windows itself refuses (access denied); the line carries its text.
  ASSERT_EQ(registro.linhas().size(), 1u);
  EXPECT_EQ(registro.linhas()[0].rfind("[atualizacao] nao pus o exe novo no lugar: ", 0), 0u);
  EXPECT_NE(registro.linhas()[0].find("(5)"), std::string::npos) << registro.linhas()[0];
#else
  EXPECT_EQ(registro.linhas(), Nomes{"[atualizacao] nao pus o exe novo no lugar: ORVAN.exe esta em execucao"});
#endif

  jogo.matar();
  ASSERT_TRUE(trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::substituir).ok());
  EXPECT_EQ(teste::ler_arquivo(alvo), novo);
}

TEST_F(Troca, TemporarioEmOutraPastaFalhaComPasta) {
  teste::gravar_arquivo(alvo, velho);
  teste::PastaTemporaria outra;
  for (auto modo : {ModoDeTroca::substituir, ModoDeTroca::afastar}) {
    Temporario t = criar_temporario(outra / "ORVAN.exe").valor();
    ASSERT_TRUE(plataforma::escrever_tudo(t.arquivo(), novo).ok());
    auto caminho = t.caminho();
    auto r = trocar(std::move(t), sha_novo, alvo, modo);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), FalhaDaTroca::pasta);
    EXPECT_FALSE(fs::exists(caminho));
    // Move-aside mode had moved the target away already and put it back.
    EXPECT_EQ(teste::ler_arquivo(alvo), velho);
    EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
  }
  EXPECT_EQ(registro.linhas(),
            (Nomes{"[atualizacao] nao pus o exe novo no lugar: o .tmp nao esta na pasta do destino",
                   "[atualizacao] nao pus o exe novo no lugar: o .tmp nao esta na pasta do destino"}));
}

TEST_F(Troca, LauncherQueNaoSaiDoLugarFicaComoEstava) {
  // A folder under the ".antigo" name takes neither the deletion nor the rename.
  teste::gravar_arquivo(alvo, velho);
  fs::create_directories(pasta / "ORVAN.exe.antigo" / "dentro");
  auto r = trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::afastar);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), FalhaDaTroca::pasta);
  EXPECT_EQ(teste::ler_arquivo(alvo), velho);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), (Nomes{"ORVAN.exe", "ORVAN.exe.antigo"}));
  const auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  const std::string inicio = "[atualizacao] nao afastei o exe atual: ";
  EXPECT_TRUE(linhas[0].starts_with(inicio) && linhas[0].size() > inicio.size()) << linhas[0];
}

TEST_F(Troca, AntigoQueNaoVoltaFicaNoAntigoAteALimpeza) {
  // Between the two renames a folder takes the launcher's name: the new file
  // cannot go there, and the old one cannot come back.
  teste::gravar_arquivo(alvo, velho);
  auto ocupar = [&](std::string_view marco) {
    if (marco == "afastado") fs::create_directories(alvo / "dentro");
  };
  auto r = trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::afastar, ocupar);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), FalhaDaTroca::pasta);
  EXPECT_EQ(teste::ler_arquivo(pasta / "ORVAN.exe.antigo"), velho);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), (Nomes{"ORVAN.exe", "ORVAN.exe.antigo"}));
  const auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 2u);
  const std::string inicio = "[atualizacao] nao pus o exe novo no lugar: ";
  EXPECT_TRUE(linhas[0].starts_with(inicio) && linhas[0].size() > inicio.size()) << linhas[0];
  EXPECT_EQ(linhas[1], "[atualizacao] e o antigo nao voltou: a pasta ficou sem " + alvo.string());

  // Once the name is free again, the next run's clean-up brings the old one back.
  fs::remove_all(alvo);
  limpar_sobras({alvo});
  EXPECT_EQ(teste::ler_arquivo(alvo), velho);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
}

TEST_F(Troca, RenomearRecusadoPorOutroMotivoEPasta) {
  // A non-empty folder under the target's name cannot be replaced by a file.
  fs::create_directories(alvo / "dentro");
  auto r = trocar(preparar(novo), sha_novo, alvo, ModoDeTroca::substituir);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), FalhaDaTroca::pasta);
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
  EXPECT_TRUE(fs::is_directory(alvo / "dentro"));
}

TEST(Sobras, OAntigoVoltaQuandoOExeFalta) {
  teste::RegistroDoTeste registro;
  teste::PastaTemporaria pasta;
  teste::gravar_arquivo(pasta / "ORVAN.exe.antigo", "exe velho");
  teste::gravar_arquivo(pasta / "ORVAN.exe.0123456789abcdef.tmp", "meio");
  limpar_sobras({pasta / "ORVAN.exe"});
  EXPECT_EQ(teste::ler_arquivo(pasta / "ORVAN.exe"), "exe velho");
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe"});
  EXPECT_EQ(registro.linhas(),
            (Nomes{"[atualizacao] ORVAN.exe faltava e voltou do .antigo",
                   "[atualizacao] resto de outra abertura removido: ORVAN.exe.0123456789abcdef.tmp"}));
}

TEST(Sobras, ApagaTmpEAntigoEDeixaOResto) {
  teste::RegistroDoTeste registro;
  teste::PastaTemporaria pasta;
  for (const char* n :
       {"ORVAN.exe", "ORVAN.exe.antigo", "ORVAN.exe.0123456789abcdef.tmp", "ORVAN.exe.fedcba9876543210.tmp",
        "ORVAN.exe.cfg", "ORVAN.exe.tmp.bak", "orvan.exe.antigo", "launcher", "launcher.1.tmp"})
    teste::gravar_arquivo(pasta / n, n);
  limpar_sobras({pasta / "ORVAN.exe", pasta / "launcher", fs::path("sem-pasta")});
#ifdef _WIN32
  // Names ignore case here: orvan.exe.antigo is ORVAN.exe.antigo.
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()),
            (Nomes{"ORVAN.exe", "ORVAN.exe.cfg", "ORVAN.exe.tmp.bak", "launcher"}));
#else
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()),
            (Nomes{"ORVAN.exe", "ORVAN.exe.cfg", "ORVAN.exe.tmp.bak", "launcher", "orvan.exe.antigo"}));
#endif
  auto linhas = registro.linhas();
  std::sort(linhas.begin(), linhas.end());
  EXPECT_EQ(linhas, (Nomes{"[atualizacao] resto de outra abertura removido: ORVAN.exe.0123456789abcdef.tmp",
                           "[atualizacao] resto de outra abertura removido: ORVAN.exe.antigo",
                           "[atualizacao] resto de outra abertura removido: ORVAN.exe.fedcba9876543210.tmp",
                           "[atualizacao] resto de outra abertura removido: launcher.1.tmp"}));
}

// A download kept across launches: the clean-up leaves it, pruning keeps only
// the wanted digest, and opening resumes it unless it is too long.
TEST(Sobras, DownloadGuardadoFicaAteOManifestoDizerOQueQuer) {
  teste::RegistroDoTeste registro;
  teste::PastaTemporaria pasta;
  const fs::path alvo = pasta / "ORVAN.exe";
  const std::string quer(64, 'a'), outro(64, 'b');
  const std::string parcial = "ORVAN.exe." + quer + ".tmp", velho = "ORVAN.exe." + outro + ".tmp";
  EXPECT_EQ(caminho_do_parcial(alvo, quer), pasta / parcial);
  // Not kept downloads: another length, upper case, another target's name.
  const std::string quase[] = {"ORVAN.exe." + std::string(63, 'a') + ".tmp",
                               "ORVAN.exe." + std::string(64, 'C') + ".tmp", "ORVAN.exe.x" + quer + ".tmp"};
  for (const auto& n : {parcial, velho}) teste::gravar_arquivo(pasta / n, "0123456789");
  for (const auto& n : quase) teste::gravar_arquivo(pasta / n, "sobra");
  limpar_sobras({alvo});
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), (Nomes{parcial, velho}));

  podar_parciais(alvo, {quer});
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{parcial});
  {
    Parcial p = abrir_parcial(alvo, quer, 10).valor();
    EXPECT_EQ(p.ja_baixado, 10u);
    EXPECT_EQ(p.temporario.caminho(), pasta / parcial);
    p.temporario.fechar();
  }
  {
    Parcial p = abrir_parcial(alvo, quer, 9).valor();  // longer than the published file: anew
    EXPECT_EQ(p.ja_baixado, 0u);
    EXPECT_TRUE(plataforma::escrever_tudo(p.temporario.arquivo(), "abc").ok());
    p.temporario.fechar();
  }
  EXPECT_EQ(teste::ler_arquivo(pasta / parcial), "abc");
  podar_parciais(alvo, {});
  EXPECT_TRUE(teste::nomes_na_pasta(pasta.caminho()).empty());
}

TEST(Sobras, SemOExeOAntigoQueNaoEArquivoFica) {
  teste::RegistroDoTeste registro;
  teste::PastaTemporaria pasta;
  fs::create_directories(pasta / "ORVAN.exe.antigo");
  limpar_sobras({pasta / "ORVAN.exe"});
  EXPECT_EQ(teste::nomes_na_pasta(pasta.caminho()), Nomes{"ORVAN.exe.antigo"});
  EXPECT_TRUE(registro.linhas().empty());
}

}  // namespace
}  // namespace orvan::atualizacao
