// orvan-nucleo built against the test server's fixed port and the test key:
// the real command, real child processes, a real self-update of its own file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "nucleo/casco.hpp"
#include "plataforma/processos.hpp"

extern char** environ;

namespace orvan {
namespace {

namespace fs = std::filesystem;
using teste::gravar_arquivo;
using teste::ler_arquivo;

// A child speaking JSON Lines on pipes, with its own data folders (and
// working folder, when given).
class Filho {
 public:
  Filho(const std::vector<std::string>& argv, const fs::path& dados, const std::optional<fs::path>& trabalho = {}) {
    int entrada[2], saida[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0 || ::pipe2(saida, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
    posix_spawn_file_actions_addopen(&acoes, 2, (dados / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (trabalho) posix_spawn_file_actions_addchdir_np(&acoes, trabalho->c_str());
    std::vector<std::string> amb;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("XDG_DATA_HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0) amb.push_back(v);
    }
    amb.push_back("XDG_DATA_HOME=" + (dados / "local").string());
    amb.push_back("XDG_CONFIG_HOME=" + (dados / "config").string());
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : amb) e.push_back(s.data());
    e.push_back(nullptr);
    fs::create_directories(dados);
    int r = ::posix_spawn(&pid_, a[0], &acoes, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&acoes);
    ::close(entrada[0]);
    ::close(saida[1]);
    if (r != 0) throw std::runtime_error("spawn");
    escrita_ = entrada[1];
    leitura_ = saida[0];
  }
  ~Filho() {
    fechar_entrada();
    if (leitura_ >= 0) ::close(leitura_);
    if (pid_ > 0 && !esperado_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  void enviar(const Json& pedido) {
    std::string linha = pedido.dump() + "\n";
    ASSERT_EQ(::write(escrita_, linha.data(), linha.size()), static_cast<ssize_t>(linha.size()));
  }
  void fechar_entrada() {
    if (escrita_ >= 0) ::close(escrita_);
    escrita_ = -1;
  }
  // Lines until the answer with this id; a generous ceiling guards a hung child.
  Json resposta(int id, std::vector<Json>* canal = nullptr) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        Json j = Json::parse(buffer_.substr(0, nl), nullptr, false);
        buffer_.erase(0, nl + 1);
        if (j.is_object() && j.contains("id") && j["id"] == id) return j;
        if (canal && j.is_object() && j.contains("canal")) canal->push_back(j["msg"]);
        continue;
      }
      auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return Json("sem resposta");
      pollfd p{leitura_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(leitura_, buf, sizeof buf);
      if (n <= 0) return Json("saida fechada");
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // The exit code; the ceiling guards a child that never ends.
  int esperar_fim() {
    int estado = 0;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid_, &estado, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > fim) return -1;
      plataforma::esperar_processo(static_cast<uint32_t>(pid_), std::chrono::milliseconds(1000));
    }
    esperado_ = true;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  }

 private:
  pid_t pid_ = -1;
  int escrita_ = -1, leitura_ = -1;
  bool esperado_ = false;
  std::string buffer_;
};

Json pedido_de_atualizacao(int id) {
  return {{"id", id}, {"cmd", "atualizar_jogo"}, {"args", {{"canal", "__CHANNEL__:" + std::to_string(id)}}}};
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
  void SetUp() override {
    raiz = fs::temp_directory_path() / ("orvan-nucleo-atualizacao-" + std::to_string(::getpid()));
    fs::remove_all(raiz);
    fs::create_directories(raiz / "servido" / "update");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(raiz, ec);
  }
  fs::path raiz;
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
    Filho n({std::string(ORVAN_BIN) + "/orvan-nucleo-atualizacao", "--sem-caminho-proprio"}, raiz / "tres", trabalho);
    n.enviar(pedido_de_atualizacao(1));
    Json r = n.resposta(1);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"falha","motivo":"sem_jogo","jogoInstalado":false})") << r.dump();
    n.fechar_entrada();
    EXPECT_EQ(n.esperar_fim(), 0);
    EXPECT_TRUE(fs::is_empty(trabalho));
    EXPECT_TRUE(servidor->pedidos().empty());
    const std::string log = ler_arquivo(raiz / "tres" / "local" / "com.orvan.launcher" / "logs" / "launcher.log");
    EXPECT_NE(log.find("[atualizacao] nao descobri a pasta do launcher"), std::string::npos) << log;
  }

  {
    SCOPED_TRACE("jogo");
    const fs::path pasta = raiz / "um" / "launcher";
    fs::create_directories(pasta);
    Filho n({std::string(ORVAN_BIN) + "/orvan-nucleo-atualizacao", "--pasta-do-launcher", pasta.string()}, raiz / "um");
    std::vector<Json> canal;
    n.enviar(pedido_de_atualizacao(1));
    Json r = n.resposta(1, &canal);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.0"})") << r.dump();
    EXPECT_EQ(ler_arquivo(pasta / "ORVAN.exe"), std::string(200000, 'g'));
    ASSERT_FALSE(canal.empty());
    EXPECT_EQ(canal.front().dump(), R"({"estado":"verificando"})");
    EXPECT_EQ(canal.back(), r["ok"]);

    n.enviar(pedido_de_atualizacao(2));
    r = n.resposta(2);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.0"})") << r.dump();
    EXPECT_EQ(contar(servidor->pedidos(), "/update/manifest.json"), 1);

    servidor.reset();
    n.enviar(pedido_de_atualizacao(3));
    r = n.resposta(3);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"sem_verificacao"})") << r.dump();
    n.fechar_entrada();
    EXPECT_EQ(n.esperar_fim(), 0);
    const std::string log = ler_arquivo(raiz / "um" / "local" / "com.orvan.launcher" / "logs" / "launcher.log");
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

    Filho velho({proprio.string()}, raiz / "dois");
    velho.enviar(pedido_de_atualizacao(1));
    Json r = velho.resposta(1);
    const std::string t = std::to_string(novo.size());
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizando_launcher","bytes":)" + t + R"(,"total":)" + t + "}")
        << r.dump();
    EXPECT_EQ(velho.esperar_fim(), 0);
    EXPECT_EQ(ler_arquivo(proprio), novo);

    const fs::path log = raiz / "dois" / "local" / "com.orvan.launcher" / "logs" / "launcher.log";
    // The new process: the other pid that opened, started with --depois-de and the old pid.
    std::optional<pid_t> novo_pid;
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::regex abrindo(R"(\[(\d+)\] \[abertura\] launcher 1\.0\.0 abrindo)");
    while (!novo_pid && std::chrono::steady_clock::now() < fim) {
      const std::string texto = ler_arquivo(log);
      for (std::sregex_iterator it(texto.begin(), texto.end(), abrindo), e; it != e; ++it) {
        pid_t p = std::stoi((*it)[1]);
        if (p != velho.pid()) novo_pid = p;
      }
      if (!novo_pid) std::this_thread::yield();
    }
    ASSERT_TRUE(novo_pid.has_value());
    std::string cmdline = ler_arquivo("/proc/" + std::to_string(*novo_pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    EXPECT_EQ(cmdline, proprio.string() + " --depois-de " + std::to_string(velho.pid()) + " ");
    EXPECT_NE(ler_arquivo(log).find("[atualizacao] launcher novo aberto; este encerra"), std::string::npos);

    // Here the old file could be deleted while it ran; on Windows it stays as
    // .antigo until the new launcher's first run: put one there to see it go.
    if (!fs::exists(pasta / "orvan-nucleo.antigo")) gravar_arquivo(pasta / "orvan-nucleo.antigo", "antigo");
    velho.enviar(pedido_de_atualizacao(2));  // the new process reads the same pipes
    r = velho.resposta(2);
    EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"2.1"})") << r.dump();
    EXPECT_FALSE(fs::exists(pasta / "orvan-nucleo.antigo"));
    const std::string texto = ler_arquivo(log);
    EXPECT_NE(texto.find("[atualizacao] resto de outra abertura removido: orvan-nucleo.antigo"), std::string::npos);
    EXPECT_NE(texto.find("[" + std::to_string(*novo_pid) + "] [atualizacao] launcher confere com o publicado"),
              std::string::npos);
    velho.fechar_entrada();
    const bool terminou =
        plataforma::esperar_processo(static_cast<uint32_t>(*novo_pid), std::chrono::seconds(30)).value_or(true);
    if (!terminou) ::kill(*novo_pid, SIGKILL);
    EXPECT_TRUE(terminou);
  }
}

}  // namespace
}  // namespace orvan
