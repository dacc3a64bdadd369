// The Windows platform layer against the real system calls (run under Wine).
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "plataforma/aleatorio.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/sha256.hpp"
#include "plataforma/windows/linha_de_comando.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace p = orvan::plataforma;
using orvan::teste::PastaTemporaria;

namespace {

// What the child's runtime will split the command line into.
std::vector<std::string> partir(const std::wstring& linha) {
  int n = 0;
  // The array and its strings are one block that the caller must release with LocalFree, hence the
  // copy into UTF-8 strings first.
  LPWSTR* lista = ::CommandLineToArgvW(linha.c_str(), &n);
  std::vector<std::string> saida;
  for (int i = 0; i < n; ++i) saida.push_back(p::para_utf8(lista[i]));
  ::LocalFree(lista);
  return saida;
}

TEST(LinhaDeComando, VoltaAoMesmoVetor) {
  // The cases where quoting goes wrong: an empty argument vanishes unless quoted, backslashes are
  // literal except before a quote, where they must be doubled, and so a quoted argument ending in
  // backslashes needs them doubled before its closing quote.
  const std::vector<std::vector<std::string>> casos = {
      {"C:\\a b\\prog.exe", "simples"},
      {"prog", "", "com espaco", "aspas \"dentro\""},
      {"prog", "barra\\", "barras antes de aspas \\\"", "fim com barras\\\\"},
      {"prog", "ação", "\t", "a\\b\\c"},
  };
  for (const auto& argv : casos) EXPECT_EQ(partir(p::linha_de_comando(argv)), argv);
}

TEST(TextoLargo, Utf8EUtf16IdaEVolta) {
  // The last character lies outside the basic plane: four bytes in UTF-8 and a surrogate pair in
  // UTF-16, so converting unit by unit would break it.
  const std::string texto = "Configuração — 游戏 🎮";
  EXPECT_EQ(p::para_utf8(p::para_utf16(texto)), texto);
  EXPECT_EQ(p::para_utf16("ç"), L"\u00e7");
  EXPECT_TRUE(p::para_utf16("").empty());
}

TEST(ArquivosWindows, CriarNovoRecusaOExistenteETruncaPelaAlca) {
  PastaTemporaria pasta;
  auto a = p::criar_novo(pasta / "x");
  ASSERT_TRUE(a) << a.erro();
  ASSERT_TRUE(p::escrever_tudo(*a, "0123456789"));
  // Cuts through the handle still open for writing: of the ten bytes written, the first four
  // remain.
  ASSERT_TRUE(p::truncar(*a, 4));
  ASSERT_TRUE(p::descarregar(*a));
  ASSERT_TRUE(p::fechar(*a));
  EXPECT_EQ(orvan::teste::ler_arquivo(pasta / "x"), "0123");
  EXPECT_FALSE(p::criar_novo(pasta / "x"));
  auto lido = p::ler_arquivo_inteiro(pasta / "nao-ha");
  ASSERT_FALSE(lido);
  // A missing file carries its own flag, so a caller can tell it from a file that exists but
  // cannot be read.
  EXPECT_TRUE(lido.erro().inexistente);
}

TEST(ArquivosWindows, RenomearPelaAlcaSubstituiODestino) {
  PastaTemporaria pasta;
  orvan::teste::gravar_arquivo(pasta / "destino", "velho");
  auto a = p::criar_novo(pasta / "novo.tmp");
  ASSERT_TRUE(a);
  ASSERT_TRUE(p::escrever_tudo(*a, "novo"));
  // The handle stays open across the rename and is closed afterwards; the old content of the
  // destination must be gone and the temporary name with it.
  auto r = p::renomear_aberto(*a, pasta / "novo.tmp", pasta / "destino");
  ASSERT_TRUE(r) << r.erro().texto;
  ASSERT_TRUE(p::fechar(*a));
  EXPECT_EQ(orvan::teste::ler_arquivo(pasta / "destino"), "novo");
  EXPECT_FALSE(std::filesystem::exists(pasta / "novo.tmp"));
}

TEST(ArquivosWindows, ArquivoAbertoSemPartilhaEstaEmUso) {
  PastaTemporaria pasta;
  orvan::teste::gravar_arquivo(pasta / "preso", "x");
  // As a running program holds its executable: no sharing of delete.
  HANDLE h =
      ::CreateFileW((pasta / "preso").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  orvan::teste::gravar_arquivo(pasta / "outro", "y");
  // Replacing a file deletes the old one, which the handle above does not share. The result is
  // kept and the handle closed before the assertions, so a failing one cannot leave the file held.
  auto r = p::renomear(pasta / "outro", pasta / "preso");
  ::CloseHandle(h);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.erro().em_uso || r.erro().acesso_negado) << r.erro().texto;
  // The same rename now succeeds, which shows that the open handle alone was in the way.
  EXPECT_TRUE(p::renomear(pasta / "outro", pasta / "preso"));
}

TEST(ProcessosWindows, ProprioCaminhoListaEEspera) {
  auto exe = p::executavel_atual();
  ASSERT_TRUE(exe) << exe.erro();
  EXPECT_EQ(exe->filename().string(), "teste_plataforma.exe");
  // Upper case on purpose: the name must match without regard to case, as file names do on
  // Windows.
  auto rodando = p::processo_rodando("TESTE_PLATAFORMA.EXE");
  ASSERT_TRUE(rodando);
  EXPECT_TRUE(*rodando);
  EXPECT_FALSE(*p::processo_rodando("nao-existe-de-jeito-nenhum.exe"));

  // The program runs itself. Listing with a filter that matches no test ends with 0 and runs none,
  // so the test does not start itself again.
  auto codigo = p::executar_e_esperar({exe->string(), "--gtest_list_tests", "--gtest_filter=Nenhum"});
  ASSERT_TRUE(codigo) << codigo.erro();
  EXPECT_EQ(*codigo, 0);

  orvan::teste::ProcessoFilho filho({exe->string(), "--gtest_filter=ProcessosWindows.Dorme"}, {{"ORVAN_DORMIR", "1"}});
  // The three answers of the wait: false when the limit runs out with the child alive, true once
  // it has ended, nullopt when there is no such process. The child lives until its input is
  // closed.
  EXPECT_EQ(p::esperar_processo(static_cast<uint32_t>(filho.pid()), std::chrono::milliseconds(50)), false);
  filho.fechar_entrada();
  EXPECT_EQ(p::esperar_processo(static_cast<uint32_t>(filho.pid()), std::chrono::seconds(30)), true);
  EXPECT_EQ(p::esperar_processo(0xFFFFFFF0u, std::chrono::milliseconds(10)), std::nullopt);
}

// The child of the test above: reads its input to the end, then exits.
TEST(ProcessosWindows, Dorme) {
  // In an ordinary run the variable is absent and the test is skipped; otherwise it would block on
  // the standard input of the test program.
  if (!std::getenv("ORVAN_DORMIR")) GTEST_SKIP() << "so como filho";
  char c;
  DWORD n;
  // Closing the writing end of the pipe makes ReadFile fail or report zero bytes; either one ends
  // the loop.
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n) {
  }
}

TEST(SistemaWindows, RelogioAleatorioESha256) {
  EXPECT_LE(std::abs(p::segundos_utc() - static_cast<int64_t>(std::time(nullptr))), 2);
  // Both buffers start as zeros, so a generator that reported success without writing would leave
  // them equal and fail the comparison.
  unsigned char a[64] = {}, b[64] = {};
  ASSERT_TRUE(p::bytes_aleatorios(a, sizeof a));
  ASSERT_TRUE(p::bytes_aleatorios(b, sizeof b));
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  p::Sha256 h;
  // Fed in two pieces to check that the digest depends on the bytes and not on how they were
  // split.
  h.acrescentar("a", 1);
  h.acrescentar("bc", 2);
  auto d = h.concluir();
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)[0], 0xba);
  EXPECT_EQ((*d)[31], 0xad);  // SHA-256("abc") = ba7816bf...f20015ad
}

}  // namespace
