// The player's copy of a program, against real files: made once, atomically
// and whole; a usable copy is never written; a broken one is replaced; what
// was not made here (a folder, a link, a FIFO) stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "apoio/pasta_sem_escrita.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "plataforma/copia_do_programa.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using plataforma::Copia;
using plataforma::garantir_copia;
using teste::gravar_arquivo;
using teste::ler_arquivo;

// Larger than one block of the copy, so the copy loops.
const std::string kPrograma = teste::bytes_de_teste(300000, 7);

struct Cenario {
  teste::PastaTemporaria raiz;
  fs::path origem = raiz / "origem";
  fs::path fora = raiz / "fora";
  fs::path pasta = raiz / "jogo";
  fs::path destino = pasta / "orvan-launcher";
  Cenario() {
    gravar_arquivo(origem, kPrograma);
    fs::permissions(origem, fs::perms(0755));
    fs::create_directory(fora);
    fs::create_directory(pasta);
  }
  // Every name in the folder: a failed or finished copy leaves no temporary file.
  std::vector<std::string> nomes() const {
    std::vector<std::string> n;
    for (const auto& item : fs::directory_iterator(pasta)) n.push_back(item.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
};

unsigned modo(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

ino_t inode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

void arquivo(const fs::path& p, const std::string& conteudo, unsigned permissoes) {
  gravar_arquivo(p, conteudo);
  fs::permissions(p, fs::perms(permissoes));
}

// What is at the destination decides whether the copy is made, redone or
// refused; what is kept is never written.
void conferir_o_que_ha_no_destino() {
  struct Caso {
    const char* nome;
    std::function<void(const Cenario&)> preparar;
    std::optional<Copia> esperado;  // nothing: refused
    // What must hold afterwards (beside the folder holding only the destination).
    std::function<void(const Cenario&)> conferir;
  };
  auto e_a_copia = [](const Cenario& c) {
    EXPECT_EQ(ler_arquivo(c.destino), kPrograma);
    EXPECT_EQ(modo(c.destino), 0755u);
  };
  const Caso casos[] = {
      {"nada ainda", [](const Cenario&) {}, Copia::criada, e_a_copia},
      {"copia executavel, talvez mais nova", [](const Cenario& c) { arquivo(c.destino, "NOVA", 0700); },
       Copia::existente,
       [](const Cenario& c) {
         EXPECT_EQ(ler_arquivo(c.destino), "NOVA");
         EXPECT_EQ(modo(c.destino), 0700u);
       }},
      {"arquivo vazio", [](const Cenario& c) { arquivo(c.destino, "", 0755); }, Copia::refeita, e_a_copia},
      {"arquivo sem permissao de execucao", [](const Cenario& c) { arquivo(c.destino, "VELHA", 0644); }, Copia::refeita,
       e_a_copia},
      {"pasta com um arquivo do jogador",
       [](const Cenario& c) {
         fs::create_directory(c.destino);
         gravar_arquivo(c.destino / "meu", "do jogador");
       },
       std::nullopt, [](const Cenario& c) { EXPECT_EQ(ler_arquivo(c.destino / "meu"), "do jogador"); }},
      {"link pendente", [](const Cenario& c) { fs::create_symlink(c.fora / "nada", c.destino); }, std::nullopt,
       [](const Cenario& c) {
         EXPECT_EQ(fs::read_symlink(c.destino), c.fora / "nada");
         EXPECT_FALSE(fs::exists(c.fora / "nada"));
       }},
      {"link para um executavel de fora",
       [](const Cenario& c) {
         arquivo(c.fora / "programa", "DE FORA", 0755);
         fs::create_symlink(c.fora / "programa", c.destino);
       },
       std::nullopt,
       [](const Cenario& c) {
         EXPECT_EQ(fs::read_symlink(c.destino), c.fora / "programa");
         EXPECT_EQ(ler_arquivo(c.fora / "programa"), "DE FORA");
       }},
      // Opening it to look would block.
      {"FIFO", [](const Cenario& c) { ASSERT_EQ(::mkfifo(c.destino.c_str(), 0755), 0); }, std::nullopt,
       [](const Cenario& c) { EXPECT_TRUE(fs::is_fifo(c.destino)); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Cenario c;
    caso.preparar(c);
    const bool havia = fs::exists(fs::symlink_status(c.destino));
    const ino_t antes = havia ? inode(c.destino) : 0;

    auto r = garantir_copia(c.origem, c.destino);
    if (caso.esperado) {
      ASSERT_TRUE(r.ok()) << r.erro();
      EXPECT_EQ(*r, *caso.esperado);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.erro().find(c.destino.string()), std::string::npos) << r.erro();
    }
    caso.conferir(c);
    EXPECT_EQ(c.nomes(), std::vector<std::string>{"orvan-launcher"});
    // Only a replacement is a new file; what is kept is the same file.
    if (havia && (!r.ok() || *r == Copia::existente)) {
      EXPECT_EQ(inode(c.destino), antes);
    }
  }
}

TEST(CopiaDoPrograma, OQueHaNoDestinoDecideSeCopiaTrocaOuRecusa) { conferir_o_que_ha_no_destino(); }

TEST(CopiaDoPrograma, CriaAsPastasQueFaltamSoParaOJogador) {
  Cenario c;
  const fs::path destino = c.raiz / "dados" / "com.orvan.launcher" / "jogo" / "orvan-launcher";
  auto r = garantir_copia(c.origem, destino);
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(*r, Copia::criada);
  EXPECT_EQ(ler_arquivo(destino), kPrograma);
  for (const auto& pasta : {c.raiz / "dados", c.raiz / "dados" / "com.orvan.launcher", destino.parent_path()})
    EXPECT_EQ(modo(pasta), 0700u) << pasta;
}

// Several starts at once (a double click, an autostart beside the menu): one
// whole copy lands, only one start made it and every other found it, and no
// temporary file stays.
void conferir_partidas_simultaneas() {
  for (int rodada = 0; rodada < 20; ++rodada) {
    SCOPED_TRACE(rodada);
    Cenario c;
    constexpr int kPartidas = 6;
    std::latch largada(kPartidas);
    std::vector<std::optional<Resultado<Copia>>> resultados(kPartidas);
    {
      std::vector<std::jthread> partidas;
      for (int i = 0; i < kPartidas; ++i)
        partidas.emplace_back([&, i] {
          largada.arrive_and_wait();
          resultados[i] = garantir_copia(c.origem, c.destino);
        });
    }
    int criadas = 0;
    for (const auto& r : resultados) {
      ASSERT_TRUE(r && r->ok()) << (r ? r->erro() : "sem resultado");
      EXPECT_NE(**r, Copia::refeita);
      criadas += **r == Copia::criada;
    }
    EXPECT_EQ(criadas, 1);
    EXPECT_EQ(ler_arquivo(c.destino), kPrograma);
    EXPECT_EQ(modo(c.destino), 0755u);
    EXPECT_EQ(c.nomes(), std::vector<std::string>{"orvan-launcher"});
  }
}

TEST(CopiaDoPrograma, PartidasSimultaneasFazemUmaCopiaSo) { conferir_partidas_simultaneas(); }

TEST(CopiaDoPrograma, FalhasDeixamTudoComoEstava) {
  {
    SCOPED_TRACE("um arquivo no lugar de uma pasta do caminho");
    Cenario c;
    gravar_arquivo(c.raiz / "dados", "do jogador");
    auto r = garantir_copia(c.origem, c.raiz / "dados" / "jogo" / "orvan-launcher");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(ler_arquivo(c.raiz / "dados"), "do jogador");
  }
  {
    SCOPED_TRACE("origem que nao existe");
    Cenario c;
    auto r = garantir_copia(c.raiz / "sumiu", c.destino);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(c.nomes().empty());
  }
  {
    SCOPED_TRACE("pasta sem escrita");
    Cenario c;
    teste::PastaSemEscrita trancada(c.pasta);
    if (!trancada.por_que_nao().empty()) GTEST_SKIP() << trancada.por_que_nao();
    EXPECT_FALSE(plataforma::pasta_gravavel(c.pasta));
    EXPECT_TRUE(plataforma::pasta_gravavel(c.raiz.caminho()));
    auto r = garantir_copia(c.origem, c.destino);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(c.nomes().empty());
  }
}

// Filesystems without the exclusive rename (FUSE ones that do not implement
// it, network ones) get a plain rename instead. bindfs, which mirrors a folder
// through FUSE, is one: the kernel answers the exclusive rename there with
// EINVAL. Mounting it takes a user and mount namespace, which a threaded
// process cannot enter, so the test runs itself again inside new ones; its
// own PID namespace ends the bindfs daemon with it, however it ends.
constexpr char kNoBindfs[] = "ORVAN_TESTE_NO_BINDFS";

// Mounts a bindfs view of a fresh folder and makes it the temporary folder
// every PastaTemporaria is made in, until the object ends.
class TemporariosNoBindfs {
 public:
  TemporariosNoBindfs() {
    teste::ProcessoFilho bindfs(
        {"/usr/bin/bindfs", "--no-allow-other", disco_.caminho().string(), ponto_.caminho().string()});
    // It returns once mounted, leaving its daemon behind.
    const auto fim = bindfs.esperar_o_processo();
    if (!fim || !WIFEXITED(*fim) || WEXITSTATUS(*fim) != 0) {
      por_que_nao_ = "bindfs falhou: " + bindfs.texto(teste::Fluxo::Erro);
      return;
    }
    montado_ = true;
    ::setenv("TMPDIR", ponto_.caminho().c_str(), 1);
  }
  ~TemporariosNoBindfs() {
    if (montado_) ::umount2(ponto_.caminho().c_str(), MNT_DETACH);
  }
  TemporariosNoBindfs(const TemporariosNoBindfs&) = delete;
  TemporariosNoBindfs& operator=(const TemporariosNoBindfs&) = delete;
  const fs::path& pasta() const { return ponto_.caminho(); }
  const std::string& por_que_nao() const { return por_que_nao_; }

 private:
  teste::PastaTemporaria disco_;
  teste::PastaTemporaria ponto_;
  bool montado_ = false;
  std::string por_que_nao_;
};

TEST(CopiaDoPrograma, SemRenomeacaoExclusivaAindaUmaCopiaInteira) {
  const auto* este = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string nome = std::string(este->test_suite_name()) + "." + este->name();
  if (!std::getenv(kNoBindfs)) {
    teste::ProcessoFilho filho({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "--pid", "--fork",
                                "--kill-child", fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + nome},
                               {{kNoBindfs, "1"}});
    const auto fim = filho.esperar_fim(std::chrono::seconds(60));
    const std::string saida = filho.texto(teste::Fluxo::Saida) + filho.texto(teste::Fluxo::Erro);
    ASSERT_TRUE(fim) << saida;
    EXPECT_TRUE(WIFEXITED(*fim) && WEXITSTATUS(*fim) == 0) << saida;
    // A filter that matched nothing would pass as well.
    EXPECT_NE(saida.find("[       OK ] " + nome), std::string::npos) << saida;
    return;
  }

  TemporariosNoBindfs bindfs;
  ASSERT_TRUE(bindfs.por_que_nao().empty()) << bindfs.por_que_nao();
  {
    SCOPED_TRACE("o bindfs recusa a renomeacao exclusiva");
    const fs::path de = bindfs.pasta() / "de";
    const fs::path para = bindfs.pasta() / "para";
    gravar_arquivo(de, "x");
    EXPECT_EQ(::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EINVAL) << std::strerror(errno);
    fs::remove(de);
  }
  conferir_o_que_ha_no_destino();
  conferir_partidas_simultaneas();
}

}  // namespace
}  // namespace orvan
