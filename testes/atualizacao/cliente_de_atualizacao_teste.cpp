// The update client against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio/soquetes_crus.hpp"
#include "apoio_do_download.hpp"
#include "atualizacao/cliente_de_atualizacao.hpp"

namespace orvan::atualizacao {
namespace {

using namespace std::chrono_literals;
using teste::FalhaDoServidor;

// servidor is built from pasta, so pasta must stay declared above it. The 300 ms read deadline
// keeps the stalled-server test short.
class Cliente : public ::testing::Test {
 protected:
  teste::PastaTemporaria pasta;
  teste::ServidorDeAtualizacao servidor{pasta.caminho()};
  std::unique_ptr<ClienteDeAtualizacao> cliente = ClienteDeAtualizacao::criar(Prazos{2s, 300ms}).valor();
  std::string endereco(const std::string& nome) { return servidor.base() + nome; }
};

// The cap is inclusive: 4096 bytes pass a cap of 4096, while a cap of 4095 gives passou_do_teto
// instead of a shortened body.
TEST_F(Cliente, ColheAteOTetoInclusiveERecusaUmByteAlem) {
  teste::gravar_arquivo(pasta / "versao.json", std::string(4096, 'v'));
  auto cheio = cliente->colher({endereco("versao.json"), {}, 10s}, 4096);
  ASSERT_TRUE(cheio.ok()) << cheio.erro().texto;
  EXPECT_EQ(cheio->cabeca.status, 200);
  EXPECT_EQ(cheio->cabeca.campo("Content-Length"), "4096");
  EXPECT_EQ(cheio->corpo.size(), 4096u);

  auto alem = cliente->colher({endereco("versao.json"), {}, 10s}, 4095);
  ASSERT_FALSE(alem.ok());
  EXPECT_EQ(alem.erro().tipo, TipoDeFalha::passou_do_teto);
  EXPECT_EQ(alem.erro().texto, "passou de 4095 bytes");

  // The one client sent every request with its own user agent.
  for (const auto& p : servidor.pedidos()) EXPECT_EQ(p.agente, "PlayOrvanOnline/1.0.0");
}

TEST_F(Cliente, StatusForaDe2xxTrazARazaoPadraoESemCorpo) {
  // An HTTP error status still counts as an answer: ok() is true, so callers must look at the
  // status, and the body stays empty.
  auto r = cliente->colher({endereco("nada.json"), {}, 10s}, 4096);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->cabeca.status_e_razao(), "404 Not Found");
  EXPECT_TRUE(r->corpo.empty());
}

// The names are those of the current HTTP registry: 413 is "Content Too Large" and 422
// "Unprocessable Content", not the older "Payload Too Large" and "Unprocessable Entity" that many
// libraries still carry.
TEST(RazaoPadrao, CodigosRegistrados) {
  const std::pair<int, const char*> casos[] = {
      {102, "Processing"},
      {103, "Early Hints"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {305, "Use Proxy"},
      {402, "Payment Required"},
      {407, "Proxy Authentication Required"},
      {413, "Content Too Large"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
      // Registered as unused, or not registered: the number alone.
      {306, ""},
      {418, ""},
      {509, ""},
      {599, ""},
  };
  for (const auto& [status, razao] : casos) EXPECT_EQ(razao_padrao(status), razao) << status;
}

// Chunked trailers come to libcurl's header callback after the body: they
// are not fields of the answer's head.
TEST(ClienteCru, TrailersNaoEntramNaCabeca) {
  // The server writes an interim head, the real head, one chunk of 3 bytes and, after the closing
  // 0 chunk, the trailer. A marker field in each head and in the trailer shows which of them
  // reached the result.
  teste::ServidorCru cru(
      "HTTP/1.1 100 Continue\r\nX-Interina: 1\r\n\r\n"
      "HTTP/1.1 200 OK\r\nX-Antes: 1\r\nTransfer-Encoding: chunked\r\nTrailer: X-Depois\r\n"
      "Connection: close\r\n\r\n"
      "3\r\nabc\r\n0\r\nX-Depois: 1\r\n\r\n");
  auto cliente = ClienteDeAtualizacao::criar(Prazos{2s, 2s}).valor();
  Cabeca entregue;
  std::string corpo;
  auto r = cliente->pedir(
      {cru.origem() + "/a", {}, 10s},
      [&](const Cabeca& c) {
        entregue = c;
        return true;
      },
      [&](std::string_view p) {
        corpo.append(p);
        return true;
      });
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(corpo, "abc");
  // The head handed over before the body and the one returned at the end are both checked, as a
  // late trailer could show up in the second alone.
  for (const Cabeca& c : {entregue, *r}) {
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.campo("X-Antes"), "1");
    EXPECT_FALSE(c.campo("X-Interina"));
    EXPECT_FALSE(c.campo("X-Depois"));
  }
}

// A folded continuation line or a name spaced from its colon is no field: a
// "Content-Range" hidden in either must not move where a download resumes.
TEST(ClienteCru, LinhasDobradasENomesMalFormadosNaoSaoCampos) {
  teste::ServidorCru cru(
      "HTTP/1.1 200 OK\r\nX-Nota: a\r\n Content-Range: bytes 5-7/8\r\nContent-Range : bytes 5-7/8\r\n"
      "Content-Length: 3\r\nConnection: close\r\n\r\nabc");
  auto cliente = ClienteDeAtualizacao::criar(Prazos{2s, 2s}).valor();
  auto r = cliente->colher({cru.origem() + "/a", {}, 10s}, 100);
  ASSERT_TRUE(r.ok()) << r.erro().texto;
  EXPECT_EQ(r->corpo, "abc");
  // Joined to the folded line, this value would be longer than "a". Content-Length, which follows
  // both bad lines, must still be read.
  EXPECT_EQ(r->cabeca.campo("X-Nota"), "a");
  EXPECT_EQ(r->cabeca.campo("Content-Length"), "3");
  EXPECT_FALSE(r->cabeca.campo("Content-Range"));
}

// A proxy's own refusal in front of a plain-http folder is no answer of the
// folder's; through a proxy that lets it pass, the folder answers.
TEST_F(Cliente, PeloProxySoOStatusDoServidorEResposta) {
  teste::gravar_arquivo(pasta / "versao.json", "{}");
  {
    // A ServidorCru can play the proxy because it sends the same 403 to whatever it is asked.
    // Taken for the folder's own status, that 403 would come back with ok() true.
    teste::ServidorCru recusa("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    // The inner block restores the environment before the next ProxyNoAmbiente saves it. The
    // client was built before either proxy was set, so the variable has to take effect at request
    // time.
    teste::ProxyNoAmbiente ambiente(recusa.origem());
    auto r = cliente->colher({endereco("versao.json"), {}, 10s}, 4096);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().tipo, TipoDeFalha::sem_resposta) << r.erro().texto;
    EXPECT_TRUE(servidor.pedidos().empty());
  }
  teste::ProxyConnect proxy;
  teste::ProxyNoAmbiente ambiente(proxy.endereco());
  auto r = cliente->colher({endereco("versao.json"), {}, 10s}, 4096);
  ASSERT_TRUE(r.ok()) << r.erro().texto;
  EXPECT_EQ(r->corpo, "{}");
  // Even plain http must go through CONNECT: ProxyConnect answers 403 to other methods.
  EXPECT_EQ(proxy.tuneis(), 1);
}

TEST_F(Cliente, PassaORangeEEntregaContentRangeEOCorpoEmPedacos) {
  teste::gravar_arquivo(pasta / "a", "0123456789");
  std::string corpo;
  Cabeca vista;
  // From offset 4 of 10 bytes, 6 remain: positions 4 to 9. The nullopt sets no total time limit.
  auto r = cliente->pedir(
      {endereco("a"), {{"Range", "bytes=4-"}}, std::nullopt},
      [&](const Cabeca& c) {
        vista = c;
        return true;
      },
      [&](std::string_view p) {
        corpo.append(p);
        return true;
      });
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_EQ(vista.status, 206);
  EXPECT_EQ(vista.campo("content-range"), "bytes 4-9/10");
  EXPECT_EQ(corpo, "456789");
  EXPECT_EQ(servidor.pedidos().back().range, "bytes=4-");
}

TEST_F(Cliente, SemDadosPeloPrazoDeLeituraFalha) {
  teste::gravar_arquivo(pasta / "a", std::string(1000, 'a'));
  // The server sends 100 of 1000 bytes and keeps the connection open. With no total limit on this
  // request, the 300 ms read deadline is what ends it.
  servidor.falhar(FalhaDoServidor::parar_apos(100));
  auto r = cliente->colher({endereco("a"), {}, std::nullopt}, 4096);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().tipo, TipoDeFalha::sem_resposta);
  EXPECT_EQ(r.erro().texto, "nenhum dado do servidor em 300 ms");
}

TEST_F(Cliente, OLimiteTotalDoPedidoChegaAntesDoPrazoDeLeitura) {
  teste::gravar_arquivo(pasta / "a", std::string(1000, 'a'));
  servidor.falhar(FalhaDoServidor::parar_apos(100));
  // This client's read deadline is 10 s, far beyond the request's own 200 ms, so the failure has
  // to come from the total limit.
  auto lento = ClienteDeAtualizacao::criar(Prazos{2s, 10s});
  auto r = (*lento)->colher({endereco("a"), {}, 200ms}, 4096);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().tipo, TipoDeFalha::sem_resposta);
  EXPECT_NE(r.erro().texto.find("timed out"), std::string::npos) << r.erro().texto;
}

TEST_F(Cliente, SemServidorNaoHaResposta) {
  // Nothing listens on port 1.
  auto r = cliente->colher({"http://127.0.0.1:1/versao.json", {}, 10s}, 4096);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().tipo, TipoDeFalha::sem_resposta);
  EXPECT_FALSE(r.erro().texto.empty());
}

TEST(ResolverEndereco, NomesRelativosFicamDentroDaPasta) {
  // Whatever follows the base's last slash is replaced, as in standard URL resolution: without the
  // closing slash, "update" is lost and manifest.json lands in the root. A base address must
  // therefore end in "/".
  EXPECT_EQ(*resolver_endereco("https://b.example/update/", "exe/ab12"), "https://b.example/update/exe/ab12");
  EXPECT_EQ(*resolver_endereco("https://b.example/update/", "manifest.json"), "https://b.example/update/manifest.json");
  EXPECT_EQ(*resolver_endereco("https://b.example/update", "manifest.json"), "https://b.example/manifest.json");
  EXPECT_FALSE(resolver_endereco("nao e endereco", "x").ok());
}

}  // namespace
}  // namespace orvan::atualizacao
