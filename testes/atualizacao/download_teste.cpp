// The ranged download against a real HTTP server on 127.0.0.1 that misbehaves
// on request. Pauses are recorded instead of slept.
#include <gtest/gtest.h>

#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio_do_download.hpp"
#include "atualizacao/download_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/relogio.hpp"

namespace orvan::atualizacao {
namespace {

using namespace std::chrono_literals;
using teste::FalhaDoServidor;

// Changing this means changing the literal offsets and byte counts in the expected texts, such as
// 400000 and 999999/1000000.
constexpr size_t kTamanho = 1000000;

// SetUp publishes one file as exe/<sha>, and baixar() downloads it into tmp. servidor and tmp are
// built from publicado and jogo, so the folders must stay declared above them. Tests then compare
// tmp, the server's counters, the log, pausas and progresso.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    conteudo = teste::bytes_de_teste(kTamanho, 3);
    sha = *sha256_dos_bytes(conteudo);
    std::filesystem::create_directories(publicado.caminho() / "exe");
    teste::gravar_arquivo(publicado / ("exe/" + sha), conteudo);
    // Replaces the real wait, so the 2, 4 and 8 s pauses cost no time and can be compared.
    ritmo.esperar = [this](std::chrono::milliseconds p) { pausas.push_back(p); };
  }

  // The size stands for the manifest's claim and need not match the published file.
  Feito<> baixar(uint64_t tamanho = kTamanho) {
    return baixar_exe(
        *cliente, servidor.base(), sha, tamanho, tmp, [this](uint64_t b, uint64_t t) { progresso.emplace_back(b, t); },
        ritmo);
  }
  std::vector<std::optional<std::string>> ranges() const {
    std::vector<std::optional<std::string>> r;
    for (const auto& p : servidor.pedidos()) r.push_back(p.range);
    return r;
  }

  teste::RegistroDoTeste registro;
  teste::PastaTemporaria publicado, jogo;
  teste::ServidorDeAtualizacao servidor{publicado.caminho()};
  std::unique_ptr<ClienteDeAtualizacao> cliente = ClienteDeAtualizacao::criar(Prazos{2s, 300ms}).valor();
  Temporario tmp = criar_temporario(jogo / "ORVAN.exe").valor();
  std::string conteudo, sha;
  RitmoDoDownload ritmo;
  std::vector<std::chrono::milliseconds> pausas;
  std::vector<std::pair<uint64_t, uint64_t>> progresso;
};

TEST_F(Download, CortadoA40PorCentoRetomaSoOQueFaltava) {
  const uint64_t corte = kTamanho * 4 / 10;
  servidor.falhar(FalhaDoServidor::cortar_apos(corte));
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
  // 400000 bytes from the cut answer plus 600000 from the resumed one: the exact total shows that
  // nothing was sent twice.
  EXPECT_EQ(servidor.bytes_enviados(), kTamanho);
  EXPECT_EQ(ranges(), (std::vector<std::optional<std::string>>{std::nullopt, "bytes=400000-"}));
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_TRUE(linhas[0].starts_with("[atualizacao] exe: ")) << linhas[0];
  EXPECT_TRUE(linhas[0].ends_with("; de novo em 2 s, a partir de 400000 bytes")) << linhas[0];
  EXPECT_EQ(pausas, std::vector<std::chrono::milliseconds>{2s});
}

TEST_F(Download, GrandeCortadoNoMeioDeUmPassoDeGravacaoChegaInteiro) {
  // Several 8 MiB write-back steps, and a resume that starts inside one.
  const uint64_t tamanho = 40 * 1048576 + 12345;
  conteudo = teste::bytes_de_teste(tamanho, 9);
  sha = *sha256_dos_bytes(conteudo);
  teste::gravar_arquivo(publicado / ("exe/" + sha), conteudo);
  // The cut falls 5 MiB and 777 bytes into the third 8 MiB step, so the second request asks from
  // byte 22020873.
  const uint64_t corte = 21 * 1048576 + 777;
  servidor.falhar(FalhaDoServidor::cortar_apos(corte));
  auto r = baixar(tamanho);
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
  EXPECT_EQ(servidor.bytes_enviados(), tamanho);
  EXPECT_EQ(ranges()[1], "bytes=" + std::to_string(corte) + "-");
}

TEST_F(Download, Um200AoPedidoComRangeTruncaERecomecaDoZero) {
  servidor.falhar(FalhaDoServidor::cortar_apos(kTamanho / 2));
  servidor.falhar(FalhaDoServidor::ignorar_range());
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
  // The half sent first is thrown away: 500000 + 1000000 bytes. Writing the 200 body after the
  // kept half would leave a file of 1500000 bytes.
  EXPECT_EQ(servidor.bytes_enviados(), kTamanho + kTamanho / 2);
  EXPECT_EQ(ranges()[1], "bytes=500000-");
}

TEST_F(Download, ContentRangeErradoTruncaEOProximoPedidoVemSemRange) {
  // The values give a wrong start, no start at all, a number with a stray letter that a lenient
  // parser would read as 400000, and no header.
  for (std::optional<std::string> valor :
       {std::optional<std::string>("bytes 7-999999/1000000"), std::optional<std::string>("bytes */1000000"),
        std::optional<std::string>("bytes 400000x-999999/1000000"), std::optional<std::string>(std::nullopt)}) {
    SCOPED_TRACE(valor.value_or("(ausente)"));
    // A log of its own for each case, so the two lines counted below belong to this round. The
    // server is shared, which is why requests are counted from antes.
    teste::RegistroDoTeste registro_do_caso;
    Temporario t = criar_temporario(jogo / "ORVAN.exe").valor();
    // baixar() writes to the member tmp, so the fresh file is swapped into it; the previous one
    // goes away with t at the end of the round.
    std::swap(t, tmp);
    pausas.clear();
    servidor.falhar(FalhaDoServidor::cortar_apos(400000));
    servidor.falhar(FalhaDoServidor::trecho(valor));
    auto antes = servidor.pedidos().size();
    auto r = baixar();
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
    auto rs = ranges();
    ASSERT_EQ(rs.size(), antes + 3);
    EXPECT_EQ(rs[antes + 1], "bytes=400000-");
    EXPECT_EQ(rs[antes + 2], std::nullopt);
    auto linhas = registro_do_caso.linhas();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[1], "[atualizacao] exe: trecho fora do lugar pedido; de novo em 4 s, a partir de 0 bytes");
  }
}

TEST_F(Download, Um404EmTodaTentativaDaTresLinhasEDesiste) {
  // One attempt and three retries use up the four failures; a fifth request would get the file and
  // make the test fail. The last failure is returned, not logged.
  servidor.falhar(FalhaDoServidor::com_status(404), 4);
  auto r = baixar();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "exe: HTTP 404, o bucket ainda publica");
  EXPECT_EQ(registro.linhas(),
            (std::vector<std::string>{
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 2 s, a partir de 0 bytes",
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 4 s, a partir de 0 bytes",
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 8 s, a partir de 0 bytes",
            }));
  EXPECT_EQ(pausas, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s}));
  EXPECT_EQ(servidor.pedidos().size(), 4u);
}

TEST_F(Download, OutroStatusERetentavelComONumeroSo) {
  servidor.falhar(FalhaDoServidor::com_status(503));
  // 204 is a success code in HTTP, yet it carries no file: a 2xx status alone must not pass as a
  // download.
  servidor.falhar(FalhaDoServidor::com_status(204));
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0], "[atualizacao] exe: HTTP 503; de novo em 2 s, a partir de 0 bytes");
  EXPECT_EQ(linhas[1], "[atualizacao] exe: HTTP 204; de novo em 4 s, a partir de 0 bytes");
}

// The client follows no redirect, and a pause does not make one go away.
TEST_F(Download, RedirecionamentoEFatalComARazao) {
  for (auto [status, texto] :
       {std::pair{301, "exe: HTTP 301 Moved Permanently"}, std::pair{302, "exe: HTTP 302 Found"},
        std::pair{307, "exe: HTTP 307 Temporary Redirect"}, std::pair{308, "exe: HTTP 308 Permanent Redirect"}}) {
    SCOPED_TRACE(status);
    const auto antes = servidor.pedidos().size();
    servidor.falhar(FalhaDoServidor::com_status(status));
    auto r = baixar();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro(), texto);
    EXPECT_EQ(servidor.pedidos().size(), antes + 1);
  }
  EXPECT_TRUE(registro.linhas().empty());
  EXPECT_TRUE(pausas.empty());
}

TEST_F(Download, UmByteAlemDoAnunciadoEFatalSemNovaTentativa) {
  servidor.falhar(FalhaDoServidor::um_byte_a_mais());
  auto r = baixar();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "exe veio maior que os 1000000 bytes do manifesto");
  EXPECT_TRUE(registro.linhas().empty());
  EXPECT_EQ(servidor.pedidos().size(), 1u);
  // The extra byte must not reach the disk either: the file may hold at most the 1000000 bytes of
  // the manifest.
  EXPECT_LE(std::filesystem::file_size(tmp.caminho()), kTamanho);
}

TEST_F(Download, ServidorParadoAlemDoPrazoDeLeituraRetoma) {
  // The connection stays open but silent, so the client's 300 ms read deadline ends the attempt.
  // The 300000 bytes already received are kept, as after a cut.
  servidor.falhar(FalhaDoServidor::parar_apos(300000));
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
  auto linhas = registro.linhas();
  ASSERT_EQ(linhas.size(), 1u);
  EXPECT_EQ(linhas[0],
            "[atualizacao] exe: nenhum dado do servidor em 300 ms; de novo em 2 s, a partir de 300000 bytes");
  EXPECT_EQ(ranges()[1], "bytes=300000-");
}

TEST_F(Download, CorpoInteiroComErroNoFimCompletaSemOutroPedido) {
  // The server announces 1000001 bytes and sends 1000000, so the transfer ends in an error with
  // the file already whole. A retry would ask from byte 1000000, past the end. The error is still
  // logged once.
  servidor.falhar(FalhaDoServidor::prometer_a_mais());
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(servidor.pedidos().size(), 1u);
  EXPECT_EQ(registro.linhas().size(), 1u);
  EXPECT_EQ(teste::ler_arquivo(tmp.caminho()), conteudo);
}

TEST_F(Download, CorpoCurtoSemErroDeTransporteERetentavel) {
  // Published file shorter than the manifest says: every body ends early.
  auto r = baixar(kTamanho + 10);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "exe veio com 1000000 de 1000010 bytes");
  // Three pauses mean that the short body was retried like any passing failure before the error
  // was returned.
  EXPECT_EQ(pausas.size(), 3u);
}

TEST_F(Download, RotaInvalidaNaoTentaNada) {
  auto r = baixar_exe(*cliente, "nao e endereco", sha, kTamanho, tmp, {}, ritmo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "rota do exe invalida");
  // The hash becomes part of the address, so text that is not a hash must be refused before a
  // request is made.
  auto r2 = baixar_exe(*cliente, servidor.base(), "../../etc/passwd", kTamanho, tmp, {}, ritmo);
  EXPECT_EQ(r2.erro(), "rota do exe invalida");
  EXPECT_TRUE(servidor.pedidos().empty());
}

TEST_F(Download, ProgressoComRelogioParadoSoNoInicioENoFim) {
  // With no time passing, the 100 ms spacing lets nothing through, and what remains is sent
  // whatever the clock says: the start and the end. The resume must not announce a second start.
  ritmo.relogio = [] { return plataforma::Instante{}; };
  servidor.falhar(FalhaDoServidor::cortar_apos(400000));
  ASSERT_TRUE(baixar().ok());
  // The cut body ended by a transport error: no end-of-body message for it.
  EXPECT_EQ(progresso, (std::vector<std::pair<uint64_t, uint64_t>>{{0, kTamanho}, {kTamanho, kTamanho}}));
}

TEST_F(Download, ProgressoNoMaximoACada100ms) {
  // Each reading of the clock moves it 40 ms: a message every third piece.
  auto t = std::make_shared<plataforma::Instante>();
  // The time sits behind a shared pointer because ritmo holds a copy of the lambda, and the test
  // reads the final time from t.
  ritmo.relogio = [t] { return *t += 40ms; };
  ASSERT_TRUE(baixar().ok());
  // At least one message between the first and the last is required, which also keeps size() - 2
  // below from wrapping around. As an example of that bound, 30 readings allow 30 / 3 + 1 = 11
  // messages in between.
  ASSERT_GE(progresso.size(), 3u);
  EXPECT_EQ(progresso.front(), std::make_pair(uint64_t{0}, uint64_t{kTamanho}));
  EXPECT_EQ(progresso.back(), std::make_pair(uint64_t{kTamanho}, uint64_t{kTamanho}));
  for (size_t i = 1; i < progresso.size(); ++i) EXPECT_GE(progresso[i].first, progresso[i - 1].first);
  // Readings happen once at the head and once per piece; intermediate messages
  // need 100 ms, that is three readings.
  EXPECT_LE(progresso.size() - 2, (static_cast<size_t>((*t - plataforma::Instante{}) / 40ms)) / 3 + 1);
}

}  // namespace
}  // namespace orvan::atualizacao

namespace orvan::atualizacao {
namespace {

TEST_F(Download, ErroAoGravarEFatalSemNovaTentativa) {
  // A descriptor open for reading only: every write into it fails.
  auto so_leitura = plataforma::abrir_para_leitura(tmp.caminho());
  ASSERT_TRUE(so_leitura.ok());
  // tmp and travado name the same file; the read-only descriptor is what makes the writes fail.
  // The server answers as usual, hence one request, and a retry would meet the same descriptor.
  Temporario travado(tmp.caminho(), *so_leitura);
  auto r = baixar_exe(*cliente, servidor.base(), sha, kTamanho, travado, {}, ritmo);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.erro().starts_with("nao gravei " + tmp.caminho().string() + ": ")) << r.erro();
  EXPECT_TRUE(pausas.empty());
  EXPECT_EQ(servidor.pedidos().size(), 1u);
  travado.fechar();
}

}  // namespace
}  // namespace orvan::atualizacao
