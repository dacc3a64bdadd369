/*
 * Tests the log's line format and how its lines reach the file. The format tests call
 * formatar_linha with a fixed time and pid, so whole lines can be compared. The file tests use a
 * fixture with its own temporary folder and Registro, and capture standard error because lines are
 * written there as well as to the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "apoio/captura_de_stderr.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "plataforma/processos.hpp"
#include "registro/registro.hpp"

namespace orvan {
namespace {

using teste::CapturaDeStderr;
using teste::ler_arquivo;
using teste::PastaTemporaria;

// getline gives the same lines whether or not the file ends in a newline, so a test that cares
// about the last newline has to look at the raw text.
std::vector<std::string> linhas_de(const fs::path& arquivo) {
  std::vector<std::string> ls;
  std::istringstream s(ler_arquivo(arquivo));
  for (std::string l; std::getline(s, l);) ls.push_back(l);
  return ls;
}

// The whole line for a message written at a fixed instant by pid 7.
std::string linha(std::string_view mensagem) { return formatar_linha(0, 7, mensagem); }
// 25 bytes long; the length tests below subtract its size to land on exact byte counts.
constexpr std::string_view kSelo = "1970-01-01 00:00:00Z [7] ";

TEST(FormatoDaLinha, SeloDeTempoEmUtc) {
  struct Caso {
    int64_t segundos;
    const char* esperado;
  } casos[] = {
      {0, "1970-01-01 00:00:00Z"},
      {-1, "1970-01-01 00:00:00Z"},  // before 1970 counts as the epoch
      {-86400LL * 400, "1970-01-01 00:00:00Z"},
      {1741370649, "2025-03-07 18:04:09Z"},
      {1709251199, "2024-02-29 23:59:59Z"},  // leap day
      {1709251200, "2024-03-01 00:00:00Z"},
      {951825600, "2000-02-29 12:00:00Z"},   // leap century
      {4107542400, "2100-03-01 00:00:00Z"},  // 2100 has no 29 February
  };
  for (const auto& c : casos)
    EXPECT_EQ(formatar_linha(c.segundos, 4312, "m"), std::string(c.esperado) + " [4312] m") << c.segundos;
}

TEST(FormatoDaLinha, ControlesViramEspacos) {
  EXPECT_EQ(linha("a\nb\tc"), std::string(kSelo) + "a b c");
  // One space per control character, with no merging: CR, LF and tab give three. A two-byte
  // control such as C2 80 also gives a single space.
  EXPECT_EQ(linha("a\r\n\tb"), std::string(kSelo) + "a   b");
  // U+007F to U+009F are controls too; U+00A0 and beyond are kept.
  EXPECT_EQ(linha("x\x7F"
                  "y\xC2\x80"
                  "z\xC2\x9F"
                  "w\xC2\xA0"
                  "v"),
            std::string(kSelo) + "x y z w\xC2\xA0v");
  // The ellipsis is E2 80 A6 in UTF-8. Its byte 80 is no control by itself, so the replacement has
  // to look at whole characters, not bytes.
  EXPECT_EQ(linha("ação…"), std::string(kSelo) + "ação…");
}

// The ceiling covers the stamp and the ellipsis too: 2045 bytes of the line are kept and the
// three-byte "…" brings it to 2048.
TEST(FormatoDaLinha, TetoDe2048Bytes) {
  const std::string longa = linha(std::string(3000, 'a'));
  ASSERT_EQ(longa.size(), 2048u);
  EXPECT_EQ(longa.substr(2045), "…");
  EXPECT_EQ(longa.substr(0, 2045), (std::string(kSelo) + std::string(3000, 'a')).substr(0, 2045));

  // 25 bytes of stamp and 2023 of message make exactly 2048, which must come through uncut.
  const std::string exata = std::string(kSelo) + std::string(2048 - kSelo.size(), 'b');
  EXPECT_EQ(linha(exata.substr(kSelo.size())), exata);

  // "é" (two bytes) straddling byte 2045: cut before it.
  std::string msg(2044 - kSelo.size(), 'c');
  msg += "é";
  msg += std::string(100, 'd');
  const std::string cortada = linha(msg);
  EXPECT_EQ(cortada, std::string(kSelo) + std::string(2044 - kSelo.size(), 'c') + "…");
  // 2044 + 3: the "é" goes as a whole, so the line ends one byte under the ceiling rather than
  // with half a character.
  EXPECT_EQ(cortada.size(), 2047u);
}

// The members are initialised in this order, and the paths are built from tmp, so tmp must stay
// first. The log folder itself is not created here: tests that need files in it beforehand create
// it themselves.
class RegistroEmPasta : public ::testing::Test {
 protected:
  PastaTemporaria tmp;
  fs::path pasta = tmp / "com.orvan.launcher" / "logs";
  fs::path atual = pasta / "launcher.log";
  fs::path anterior = pasta / "launcher.1.log";
  Registro registro;
};

TEST_F(RegistroEmPasta, CriaAPastaEEscreveLinhaNoFormato) {
  CapturaDeStderr silencio;
  registro.definir_pasta(pasta);
  registro.registrar("[abertura] launcher 1.0.0 abrindo");
  auto ls = linhas_de(atual);
  ASSERT_EQ(ls.size(), 1u);
  EXPECT_TRUE(std::regex_match(ls[0], std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[\d+\] .*$)"))) << ls[0];
  EXPECT_NE(ls[0].find(" [" + std::to_string(::getpid()) + "] [abertura] launcher 1.0.0 abrindo"), std::string::npos);
  EXPECT_EQ(ler_arquivo(atual).back(), '\n');
}

TEST_F(RegistroEmPasta, GiraNoLimiteDeUmMebibyte) {
  CapturaDeStderr silencio;
  fs::create_directories(pasta);
  const std::string velho(1048000, 'v');
  teste::gravar_arquivo(atual, velho);
  teste::gravar_arquivo(anterior, "geracao mais antiga\n");
  registro.definir_pasta(pasta);

  // 1 048 000 + 575 = 1 048 575: still fits.
  const std::string selo = formatar_linha(0, plataforma::id_do_processo(), "");
  // The stamp is measured with the real pid because its digits vary between runs; the time part
  // has a fixed width, so instant 0 serves.
  registro.registrar(std::string(575 - selo.size(), 'p'));
  // The newline is the 576th byte: the file is now exactly 1 048 576 bytes, the full mebibyte, and
  // has not rotated.
  EXPECT_EQ(fs::file_size(atual), 1048000u + 576u);
  EXPECT_EQ(ler_arquivo(anterior), "geracao mais antiga\n");

  // Back to 1 048 000 bytes, then a 600-byte line: rotation.
  teste::gravar_arquivo(atual, velho);
  registro.registrar(std::string(600 - selo.size(), 'g'));
  // The full file takes the place of launcher.1.log, whose earlier text is lost, and the new
  // launcher.log holds just the 600-byte line and its newline.
  EXPECT_EQ(ler_arquivo(anterior), velho);
  EXPECT_EQ(fs::file_size(atual), 601u);
}

TEST_F(RegistroEmPasta, ArquivoVazioNuncaGira) {
  CapturaDeStderr silencio;
  fs::create_directories(pasta);
  teste::gravar_arquivo(atual, "");
  registro.definir_pasta(pasta);
  registro.registrar(std::string(1100000, 'x'));
  EXPECT_FALSE(fs::exists(anterior));
  // The message alone is over a mebibyte, but it is cut to 2048 bytes before it is written; the
  // newline makes 2049.
  EXPECT_EQ(fs::file_size(atual), 2049u);
}

TEST_F(RegistroEmPasta, SessentaEQuatroPendentesAteAPastaSerConhecida) {
  CapturaDeStderr stderr_;
  for (int i = 1; i <= 65; ++i) registro.registrar("linha " + std::to_string(i));
  EXPECT_FALSE(fs::exists(pasta));
  registro.definir_pasta(pasta);
  auto ls = linhas_de(atual);
  ASSERT_EQ(ls.size(), 64u);
  for (int i = 1; i <= 64; ++i) EXPECT_TRUE(ls[i - 1].ends_with("] linha " + std::to_string(i))) << ls[i - 1];
  // Every line, the 65th included, went to standard error when written.
  EXPECT_NE(stderr_.texto().find("] linha 65\n"), std::string::npos);
  EXPECT_EQ(registro.pasta(), pasta);
}

TEST_F(RegistroEmPasta, PastaImpossivelDeixaUmaLinhaNoStderr) {
  teste::gravar_arquivo(tmp / "arquivo", "nao sou pasta");
  // A path below a regular file cannot be created, whatever rights the test runs with.
  const fs::path impossivel = tmp / "arquivo" / "logs";
  CapturaDeStderr stderr_;
  registro.definir_pasta(impossivel);
  registro.registrar("[teste] perdida");
  const std::string err = stderr_.texto();
  EXPECT_NE(err.find("] [teste] perdida\n"), std::string::npos);
  EXPECT_NE(err.find("[registro] nao gravei em " + impossivel.string() + ": "), std::string::npos) << err;

  // launcher.log that cannot be opened for appending: same line, nothing else breaks.
  fs::create_directories(atual);
  CapturaDeStderr outro;
  registro.definir_pasta(pasta);
  registro.registrar("[teste] tambem perdida");
  EXPECT_NE(outro.texto().find("[registro] nao gravei em " + pasta.string() + ": "), std::string::npos);
}

}  // namespace
}  // namespace orvan
