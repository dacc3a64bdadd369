// orvan-nucleo built against the test server's fixed port and the test key:
// the real command, real child processes, a real self-update of its own file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio_do_download.hpp"
#include "chave_de_teste.hpp"
#include "nucleo/casco.hpp"
#include "plataforma/processos.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::gravar_arquivo;
using teste::ler_arquivo;
using teste::NucleoFilho;
using namespace std::chrono_literals;

// A generous ceiling for each answer, guarding a hung child.
constexpr auto kPrazo = 60s;

// Starts an update run whose messages go to a page channel; answers the call's id.
int atualizar(NucleoFilho& nucleo) { return nucleo.chamar("atualizar_jogo", {{"canal", "__CHANNEL__:1"}}); }

// The channel messages that came before the answer to `id`.
std::vector<Json> canal_ate(NucleoFilho& nucleo, int id) {
  std::vector<Json> mensagens;
  const auto fim = nucleo.indice_da_resposta(id, kPrazo);
  const auto linhas = nucleo.saida();
  for (size_t i = 0; fim && i < *fim; ++i)
    if (linhas[i].is_object() && linhas[i].contains("canal")) mensagens.push_back(linhas[i]["msg"]);
  return mensagens;
}

void publicar(const fs::path& pasta, const std::string& versao, const fs::path& jogo,
              std::optional<fs::path> launcher = {}) {
  std::vector<std::string> argv = {std::string(ORVAN_BIN) + "/orvan-publicar",
                                   "publicar",
                                   "--chave",
                                   std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt",
                                   "--versao",
                                   versao,
                                   "--jogo",
                                   jogo.string(),
                                   "--pasta",
                                   pasta.string()};
  if (launcher) {
    argv.push_back("--launcher");
    argv.push_back(launcher->string());
  }
  auto r = plataforma::executar_e_esperar(argv);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(*r, 0);
}

int contar(const std::vector<teste::PedidoVisto>& pedidos, const std::string& caminho) {
  int n = 0;
  for (const auto& p : pedidos) n += p.caminho == caminho;
  return n;
}

class NucleoDeVerdade : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(raiz / "servido" / "update"); }
  teste::PastaTemporaria temporaria;
  const fs::path raiz = temporaria.caminho();
};

// One test: both halves need the server on the build's fixed port.
TEST_F(NucleoDeVerdade, BaixaOJogoEDepoisTrocaOProprioLauncher) {
  auto servidor = std::make_unique<teste::ServidorDeAtualizacao>(raiz / "servido", ORVAN_PORTA_DA_ATUALIZACAO);
  gravar_arquivo(raiz / "jogo" / "ORVAN.exe", std::string(200000, 'g'));
  publicar(raiz / "servido" / "update", "2.0", raiz / "jogo" / "ORVAN.exe");

  {
    SCOPED_TRACE("sem caminho proprio");
    // The system does not give the launcher's own path: the run stops before
    // asking anything, and the folder it was started from stays untouched.
    const fs::path trabalho = raiz / "tres" / "trabalho";
    fs::create_directories(trabalho);
    NucleoFilho n({"--sem-caminho-proprio"}, "orvan-nucleo-atualizacao", trabalho);
    Json r = n.resposta(atualizar(n), kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"falha","motivo":"sem_jogo","jogoInstalado":false})") << r.dump();
    n.processo().fechar_entrada();
    const auto fim = n.processo().esperar_fim(kPrazo);
    ASSERT_TRUE(fim.has_value());
    EXPECT_TRUE(WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0) << *fim;
    EXPECT_TRUE(fs::is_empty(trabalho));
    EXPECT_TRUE(servidor->pedidos().empty());
    const auto linhas = n.mensagens_do_arquivo();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "[atualizacao] nao descobri a pasta do launcher"), linhas.end());
  }

  {
    SCOPED_TRACE("jogo");
    const fs::path pasta = raiz / "um" / "launcher";
    fs::create_directories(pasta);
    NucleoFilho n({"--pasta-do-launcher", pasta.string()}, "orvan-nucleo-atualizacao");
    int id = atualizar(n);
    Json r = n.resposta(id, kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.0"})") << r.dump();
    EXPECT_EQ(ler_arquivo(pasta / "ORVAN.exe"), std::string(200000, 'g'));
    const std::vector<Json> canal = canal_ate(n, id);
    ASSERT_FALSE(canal.empty());
    EXPECT_EQ(canal.front().dump(), R"({"estado":"verificando"})");
    EXPECT_EQ(canal.back(), r["ok"]);

    r = n.resposta(atualizar(n), kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.0"})") << r.dump();
    EXPECT_EQ(contar(servidor->pedidos(), "/update/manifest.json"), 1);

    servidor.reset();
    r = n.resposta(atualizar(n), kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"sem_verificacao"})") << r.dump();
    n.processo().fechar_entrada();
    EXPECT_EQ(n.processo().esperar_fim(kPrazo), 0);
    const std::string log = ler_arquivo(n.pasta_do_registro() / "launcher.log");
    EXPECT_NE(log.find("manifesto igual ao ultimo verificado, nao desce"), std::string::npos);
    EXPECT_NE(log.find("[atualizacao] sem verificacao: versao.json: "), std::string::npos);
  }

  {
    SCOPED_TRACE("autoatualizacao");
    servidor = std::make_unique<teste::ServidorDeAtualizacao>(raiz / "servido", ORVAN_PORTA_DA_ATUALIZACAO);
    const fs::path pasta = raiz / "dois" / "launcher";
    const fs::path proprio = pasta / "orvan-nucleo";
    fs::create_directories(pasta);
    fs::copy_file(std::string(ORVAN_BIN) + "/orvan-nucleo-atualizacao", proprio);
    // The new launcher: the same program with other bytes, so its digest differs.
    const std::string novo = ler_arquivo(proprio) + "\nlauncher 2.1\n";
    gravar_arquivo(raiz / "novo" / "orvan-nucleo", novo);
    publicar(raiz / "servido" / "update", "2.1", raiz / "jogo" / "ORVAN.exe", raiz / "novo" / "orvan-nucleo");

    NucleoFilho velho({}, proprio.string());
    Json r = velho.resposta(atualizar(velho), kPrazo);
    const std::string t = std::to_string(novo.size());
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizando_launcher","bytes":)" + t + R"(,"total":)" + t + "}")
        << r.dump();
    // The new launcher keeps the pipes: wait for the old process alone.
    EXPECT_EQ(velho.processo().esperar_o_processo(kPrazo), 0);
    EXPECT_EQ(ler_arquivo(proprio), novo);

    const fs::path log = velho.pasta_do_registro() / "launcher.log";
    // The new process: the other pid that opened, started with --depois-de and the old pid.
    std::optional<pid_t> novo_pid;
    const auto fim = std::chrono::steady_clock::now() + kPrazo;
    std::regex abrindo(R"(\[(\d+)\] \[abertura\] launcher 1\.0\.0 abrindo)");
    while (!novo_pid && std::chrono::steady_clock::now() < fim) {
      const std::string texto = ler_arquivo(log);
      for (std::sregex_iterator it(texto.begin(), texto.end(), abrindo), e; it != e; ++it) {
        pid_t p = std::stoi((*it)[1]);
        if (p != velho.processo().pid()) novo_pid = p;
      }
      if (!novo_pid) std::this_thread::yield();
    }
    ASSERT_TRUE(novo_pid.has_value());
    std::string cmdline = ler_arquivo("/proc/" + std::to_string(*novo_pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    EXPECT_EQ(cmdline, proprio.string() + " --depois-de " + std::to_string(velho.processo().pid()) + " ");
    EXPECT_NE(ler_arquivo(log).find("[atualizacao] launcher novo aberto; este encerra"), std::string::npos);

    // Here the old file could be deleted while it ran; on Windows it stays as
    // .antigo until the new launcher's first run: put one there to see it go.
    if (!fs::exists(pasta / "orvan-nucleo.antigo")) gravar_arquivo(pasta / "orvan-nucleo.antigo", "antigo");
    r = velho.resposta(atualizar(velho), kPrazo);  // the new process reads the same pipes
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.1"})") << r.dump();
    EXPECT_FALSE(fs::exists(pasta / "orvan-nucleo.antigo"));
    const std::string texto = ler_arquivo(log);
    EXPECT_NE(texto.find("[atualizacao] resto de outra abertura removido: orvan-nucleo.antigo"), std::string::npos);
    EXPECT_NE(texto.find("[" + std::to_string(*novo_pid) + "] [atualizacao] launcher confere com o publicado"),
              std::string::npos);

    // The next version goes by a patch: the publisher makes one from the
    // launcher the folder names (the one now running) to the new one, and the
    // running process fetches only that, applies it to its own file and
    // starts the result.
    const std::string terceiro = novo + "launcher 2.2\n";
    gravar_arquivo(raiz / "novo" / "orvan-nucleo", terceiro);
    publicar(raiz / "servido" / "update", "2.2", raiz / "jogo" / "ORVAN.exe", raiz / "novo" / "orvan-nucleo");
    const std::string sha_terceiro = teste::sha256_hex_de_teste(terceiro);
    r = velho.resposta(atualizar(velho), kPrazo);
    const std::string t3 = std::to_string(terceiro.size());
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizando_launcher","bytes":)" + t3 + R"(,"total":)" + t3 + "}")
        << r.dump();
    EXPECT_TRUE(plataforma::esperar_processo(static_cast<uint32_t>(*novo_pid), kPrazo).value_or(true));
    EXPECT_TRUE(ler_arquivo(proprio) == terceiro);
    EXPECT_EQ(contar(servidor->pedidos(), "/update/exe/" + sha_terceiro), 0);
    EXPECT_NE(ler_arquivo(log).find("[" + std::to_string(*novo_pid) + "] [atualizacao] remendo aplicado: "),
              std::string::npos);
    std::optional<pid_t> ultimo_pid;
    const auto ate = std::chrono::steady_clock::now() + kPrazo;
    while (!ultimo_pid && std::chrono::steady_clock::now() < ate) {
      const std::string atual = ler_arquivo(log);
      for (std::sregex_iterator it(atual.begin(), atual.end(), abrindo), e; it != e; ++it) {
        pid_t p = std::stoi((*it)[1]);
        if (p != velho.processo().pid() && p != *novo_pid) ultimo_pid = p;
      }
      if (!ultimo_pid) std::this_thread::yield();
    }
    ASSERT_TRUE(ultimo_pid.has_value()) << ler_arquivo(log);
    r = velho.resposta(atualizar(velho), kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.2"})") << r.dump();

    velho.processo().fechar_entrada();
    const bool terminou =
        plataforma::esperar_processo(static_cast<uint32_t>(*ultimo_pid), std::chrono::seconds(30)).value_or(true);
    if (!terminou) ::kill(*ultimo_pid, SIGKILL);
    EXPECT_TRUE(terminou);
  }
}

// Waits until the file holds `bytes` (what the server sent before holding its answer).
bool esperar_tamanho(const fs::path& arquivo, uint64_t bytes) {
  const auto fim = std::chrono::steady_clock::now() + kPrazo;
  std::error_code ec;
  while (std::chrono::steady_clock::now() < fim) {
    if (fs::file_size(arquivo, ec) == bytes && !ec) return true;
    std::this_thread::yield();
  }
  return false;
}

// A launcher killed (SIGKILL) in the middle of a download: the next process
// asks only for the missing bytes, unless another version was published meanwhile.
TEST_F(NucleoDeVerdade, DownloadMortoRetomaNaProximaAbertura) {
  const fs::path pasta = raiz / "launcher";
  fs::create_directories(pasta);
  const fs::path publicado = raiz / "servido" / "update";
  auto publicar_jogo = [&](const std::string& versao, unsigned semente) {
    const std::string bytes = teste::bytes_de_teste(3000000, semente);
    gravar_arquivo(raiz / versao / "ORVAN.exe", bytes);
    publicar(publicado, versao, raiz / versao / "ORVAN.exe");
    return bytes;
  };
  auto parcial_de = [&](const std::string& bytes) {
    return pasta / ("ORVAN.exe." + teste::sha256_hex_de_teste(bytes) + ".tmp");
  };
  // Starts a launcher, lets the server send `bytes` of the executable, then kills it.
  auto matar_no_meio = [&](const fs::path& parcial, uint64_t bytes) {
    auto servidor = std::make_unique<teste::ServidorDeAtualizacao>(raiz / "servido", ORVAN_PORTA_DA_ATUALIZACAO);
    servidor->falhar_em("/update/exe/", teste::FalhaDoServidor::parar_apos(bytes));
    NucleoFilho n({"--pasta-do-launcher", pasta.string()}, "orvan-nucleo-atualizacao");
    atualizar(n);
    ASSERT_TRUE(servidor->esperar_parada(kPrazo));
    ASSERT_TRUE(esperar_tamanho(parcial, bytes));
    n.processo().matar();
  };
  auto exe_pedidos = [](const teste::ServidorDeAtualizacao& s) {
    std::vector<std::string> r;
    for (const auto& p : s.pedidos())
      if (p.caminho.starts_with("/update/exe/")) r.push_back(p.range.value_or(""));
    return r;
  };
  auto pequenos = [&] {
    return ler_arquivo(publicado / "versao.json").size() + ler_arquivo(publicado / "manifest.json").size() +
           ler_arquivo(publicado / "manifest.sig").size();
  };

  struct Caso {
    std::string nome, morta;          // the version being downloaded when killed
    uint64_t corte;                   // bytes of it sent before the kill
    std::optional<std::string> nova;  // published after the kill
    std::string range;                // of the next process's exe/ request
  } casos[] = {
      {"mesma versao", "3.0", 1200000, std::nullopt, "bytes=1200000-"},
      {"outra versao publicada depois da morte", "4.0", 1000000, "5.0", ""},
  };
  unsigned semente = 3;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string morta = publicar_jogo(c.morta, semente++);
    matar_no_meio(parcial_de(morta), c.corte);
    const std::string final = c.nova ? publicar_jogo(*c.nova, semente++) : morta;
    teste::ServidorDeAtualizacao servidor(raiz / "servido", ORVAN_PORTA_DA_ATUALIZACAO);
    NucleoFilho n({"--pasta-do-launcher", pasta.string()}, "orvan-nucleo-atualizacao");
    Json r = n.resposta(atualizar(n), kPrazo);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":")" + c.nova.value_or(c.morta) + "\"}") << r.dump();
    EXPECT_TRUE(ler_arquivo(pasta / "ORVAN.exe") == final);
    EXPECT_EQ(exe_pedidos(servidor), std::vector<std::string>{c.range});
    EXPECT_EQ(servidor.bytes_enviados(), pequenos() + 3000000 - (c.nova ? 0 : c.corte));
    EXPECT_EQ(teste::nomes_na_pasta(pasta), std::vector<std::string>{"ORVAN.exe"});
    const auto linhas = n.mensagens_do_arquivo();
    const std::string removido =
        "[atualizacao] resto de outra abertura removido: " + parcial_de(morta).filename().string();
    EXPECT_EQ(std::find(linhas.begin(), linhas.end(), removido) != linhas.end(), c.nova.has_value());
  }
}

}  // namespace
}  // namespace orvan
