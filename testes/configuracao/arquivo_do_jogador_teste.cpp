// The save on the player's own file as the system holds it: a link stays a
// link, permissions stay, a read-only file is refused, not made writable.
// Real files in a temporary roaming folder; on POSIX also as an ordinary
// user when the tests run as root (permission bits do not stop root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "apoio/pasta_temporaria.hpp"
#include "apoio/registro_capturado.hpp"
#include "configuracao/gravacao_da_configuracao.hpp"
#include "configuracao/leitura_da_configuracao.hpp"

namespace orvan::configuracao {
namespace {

namespace fs = std::filesystem;
using teste::ler_arquivo;

// Differs from kNovo only in the number, 60 against 120, so comparing whole files also proves that
// the save kept the keys, indentation and final newline.
const std::string kVelho = "{\n  \"video\": {\n    \"fpslimit\": 60\n  }\n}\n";
const std::string kNovo = "{\n  \"video\": {\n    \"fpslimit\": 120\n  }\n}\n";

// Points the variable that locates the settings at a temporary folder, because the save under test
// is given no path. SetUp must run before any read or save, and TearDown puts the player's real
// value back.
class ArquivoDoJogador : public ::testing::Test {
 protected:
#ifdef _WIN32
  static constexpr const char* kVariavel = "APPDATA";
  // An empty value makes _putenv_s remove the variable, so null means "unset" here as it does on
  // POSIX.
  static void definir(const char* v, const char* valor) { ::_putenv_s(v, valor ? valor : ""); }
#else
  static constexpr const char* kVariavel = "XDG_CONFIG_HOME";
  static void definir(const char* v, const char* valor) {
    if (valor)
      ::setenv(v, valor, 1);
    else
      ::unsetenv(v);
  }
#endif
  void SetUp() override {
    // Copied into a string because changing the variable may invalidate the pointer from getenv.
    // When the variable was not set, antes_ stays empty and TearDown unsets it instead of leaving
    // it blank.
    if (const char* v = std::getenv(kVariavel)) antes_ = v;
    definir(kVariavel, raiz_.caminho().string().c_str());
    fs::create_directories(arquivo().parent_path());
  }
  void TearDown() override { definir(kVariavel, antes_ ? antes_->c_str() : nullptr); }

  fs::path arquivo() const { return raiz_.caminho() / "VARK" / "OrvAN" / "config.json"; }
  // Asks for one change only; nullopt means it was saved, anything else is the reason for refusal.
  static std::optional<Impedimento> salvar_120() {
    Mudancas pedido;
    pedido.fpslimit = 120;
    return gravar_configuracao(pedido, {});
  }

  teste::PastaTemporaria raiz_;
  teste::RegistroCapturado registro_;
  std::optional<std::string> antes_;
};

TEST_F(ArquivoDoJogador, SomenteLeituraRecusaEFicaComoEstava) {
  teste::gravar_arquivo(arquivo(), kVelho);
  // Clears all three write bits, so 0644 would become 0444. Root could still write such a file, so
  // the refusal expected below cannot depend on the system denying the write.
  fs::permissions(arquivo(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const fs::perms permissoes = fs::status(arquivo()).permissions();
  EXPECT_EQ(salvar_120(), Impedimento::Gravacao);
  EXPECT_EQ(ler_arquivo(arquivo()), kVelho);
  EXPECT_EQ(fs::status(arquivo()).permissions(), permissoes);
  EXPECT_FALSE(fs::exists(caminho_temporario(arquivo())));
  EXPECT_EQ(registro_.linhas(), (std::vector<std::string>{"[configuracao] a gravacao falhou: " + arquivo().string() +
                                                              ": o arquivo e somente leitura",
                                                          "[configuracao] nao gravei: Gravacao"}));
  // Windows can refuse to delete a read-only file, so write permission returns before the
  // temporary folder goes.
  fs::permissions(arquivo(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ArquivoDoJogador, ObstaculoRecusaComUmaLinhaENaoMexeNoArquivo) {
  const std::string com_lista = "{\n  \"video\": {\n    \"sub\": {\n      \"a\": 1\n    }\n  }\n}\n";
  teste::gravar_arquivo(arquivo(), com_lista);
  // Reading reports no impediment for the nested object; only the save is refused. This read
  // produces the first log line below, and the save the other two.
  EXPECT_EQ(ler_configuracao({})["impedimento"], nullptr);
  EXPECT_EQ(salvar_120(), Impedimento::Ilegivel);
  EXPECT_EQ(ler_arquivo(arquivo()), com_lista);
  EXPECT_EQ(registro_.linhas(),
            (std::vector<std::string>{"[configuracao] o arquivo tem um objeto dentro de uma secao na linha 3: o que "
                                      "ali nao se leu aparece com o valor padrao, e salvar fica recusado",
                                      "[configuracao] nao gravei: o arquivo tem um objeto dentro de uma secao na "
                                      "linha 3, que a gravacao nao reescreveria igual",
                                      "[configuracao] nao gravei: Ilegivel"}));
}

#ifndef _WIN32
TEST_F(ArquivoDoJogador, LinkSeguidoEPermissoesMantidas) {
  const fs::path alvo = raiz_.caminho() / "outra" / "config-real.json";
  fs::create_directories(alvo.parent_path());
  teste::gravar_arquivo(alvo, kVelho);
  ::chmod(alvo.c_str(), 0600);
  // A relative target is resolved from the link's own folder: VARK/OrvAN/../../outra lands on
  // outra beside VARK, which is alvo.
  fs::create_symlink("../../outra/config-real.json", arquivo());
  // The leftover sits beside the target, not beside the link, so the clean-up finds it only by
  // following the link.
  teste::gravar_arquivo(caminho_temporario(alvo), "sobra");

  limpar_sobra_da_gravacao();
  EXPECT_FALSE(fs::exists(caminho_temporario(alvo)));
  EXPECT_EQ(salvar_120(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(arquivo()));
  EXPECT_EQ(ler_arquivo(alvo), kNovo);
  struct stat st {};
  ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(caminho_temporario(alvo)));
  EXPECT_FALSE(fs::exists(caminho_temporario(arquivo())));

  // A dangling link: the save creates its target.
  fs::remove(alvo);
  EXPECT_EQ(salvar_120(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(arquivo()));
  // With no old content to merge, the single requested change yields the same text as kNovo.
  EXPECT_EQ(ler_arquivo(alvo), kNovo);
}

// In a child that becomes the user `nobody` when run as root: the file of
// another user, writable by nobody but its owner, is refused; the player's
// own 0640 file keeps its mode.
TEST_F(ArquivoDoJogador, ComoUsuarioComum) {
  constexpr uid_t kNinguem = 65534;
  teste::gravar_arquivo(arquivo(), kVelho);
  ::chmod(arquivo().c_str(), 0644);
  const bool como_root = ::geteuid() == 0;
  if (como_root) {
    // The folders change owner but the file does not. Whoever owns a folder can rename over a file
    // they may not write, so the first save below must be refused because of the file itself.
    for (const fs::path& p : {raiz_.caminho(), raiz_.caminho() / "VARK", arquivo().parent_path()})
      ASSERT_EQ(::chown(p.c_str(), kNinguem, kNinguem), 0);
    ::chmod(raiz_.caminho().c_str(), 0755);
  }
  // Runs corpo in a forked child, since a process that gives up root this way cannot take it back.
  // Returns the child's exit code, or -1 if a signal ended it.
  auto no_filho = [&](auto corpo) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The group goes first: after setuid the child would lack the privilege to change it. Code
      // 90 keeps a failed switch apart from the 0 and 1 of corpo, and _exit skips the exit
      // handlers inherited from the parent.
      if (como_root && (::setgid(kNinguem) != 0 || ::setuid(kNinguem) != 0)) ::_exit(90);
      ::_exit(corpo());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  if (como_root) {
    // Owned by root, 0644: the player may not write it.
    EXPECT_EQ(no_filho([] { return salvar_120() == Impedimento::Gravacao ? 0 : 1; }), 0);
    EXPECT_EQ(ler_arquivo(arquivo()), kVelho);
    // From here the file is the player's own, so the same save must now succeed.
    ASSERT_EQ(::chown(arquivo().c_str(), kNinguem, kNinguem), 0);
  }
  ::chmod(arquivo().c_str(), 0640);
  EXPECT_EQ(no_filho([] { return salvar_120() == std::nullopt ? 0 : 1; }), 0);
  EXPECT_EQ(ler_arquivo(arquivo()), kNovo);
  struct stat st {};
  ASSERT_EQ(::stat(arquivo().c_str(), &st), 0);
  // A file created as 0666 under the common umask 022 would end up 0644, so 0640 shows that the
  // mode was carried over.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (como_root) {
    EXPECT_EQ(st.st_uid, kNinguem);
  }
}
#endif

}  // namespace
}  // namespace orvan::configuracao
