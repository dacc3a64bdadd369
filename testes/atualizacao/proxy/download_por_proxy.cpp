// The ranged download through an HTTPS proxy, as on a player's machine with
// https_proxy set: libcurl opens a CONNECT tunnel and hands the proxy's own
// "200 Connection established" to the header callback before the answer.
//
// libcurl trusts only the CA bundle it was built with, and the client takes
// no other. This program therefore runs in a mount namespace of its own and
// lays a test CA over that bundle there; the machine's file is untouched.
// Plain http targets do not show the fault: libcurl sends them to the proxy
// in absolute form, without a tunnel.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

#include "../apoio_do_download.hpp"
#include "apoio/certificado_de_teste.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "apoio/soquetes_crus.hpp"
#include "atualizacao/download_do_exe.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::atualizacao {
namespace {

using namespace std::chrono_literals;
using teste::FalhaDoServidor;

std::string g_sem_isolamento;  // why the namespace could not be had; empty when it was

// Must run while the process has a single thread.
void isolar_montagens() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    g_sem_isolamento = std::string("unshare: ") + std::strerror(errno);
    return;
  }
  if (uid != 0) {
    teste::gravar_arquivo("/proc/self/setgroups", "deny");
    teste::gravar_arquivo("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    teste::gravar_arquivo("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    g_sem_isolamento = std::string("mount privado: ") + std::strerror(errno);
}

// The CA file libcurl was built to trust.
std::string bundle_do_curl() {
  CURL* c = curl_easy_init();
  char* caminho = nullptr;
  std::string saida;
  if (c && curl_easy_getinfo(c, CURLINFO_CAINFO, &caminho) == CURLE_OK && caminho) saida = caminho;
  if (c) curl_easy_cleanup(c);
  return saida;
}

constexpr size_t kTamanho = 1000000;

class PorProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_sem_isolamento.empty()) GTEST_SKIP() << "sem namespace de montagem: " << g_sem_isolamento;
    const std::string bundle = bundle_do_curl();
    ASSERT_FALSE(bundle.empty());
    auto cert = teste::gerar_certificado(chaves.caminho());
    ASSERT_EQ(::mount(cert.certificado.c_str(), bundle.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    montado = bundle;
    servidor = std::make_unique<teste::ServidorDeAtualizacao>(
        publicado.caminho(), teste::ServidorDeAtualizacao::Tls{cert.certificado, cert.chave});
    conteudo = teste::bytes_de_teste(kTamanho, 5);
    sha = *sha256_dos_bytes(conteudo);
    std::filesystem::create_directories(publicado.caminho() / "exe");
    teste::gravar_arquivo(publicado / ("exe/" + sha), conteudo);
    ritmo.esperar = [this](std::chrono::milliseconds p) { pausas.push_back(p); };
    for (const char* v : {"no_proxy", "NO_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
    ::setenv("https_proxy", proxy.endereco().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("https_proxy");
    if (!montado.empty()) ::umount(montado.c_str());
  }

  Feito<> baixar() {
    auto cliente = ClienteDeAtualizacao::criar(Prazos{2s, 2s}).valor();
    return baixar_exe(
        *cliente, servidor->base(), sha, kTamanho, tmp, [](uint64_t, uint64_t) {}, ritmo);
  }

  teste::RegistroDoTeste registro;
  teste::PastaTemporaria chaves, publicado, jogo;
  std::string montado;
  teste::ProxyConnect proxy;
  std::unique_ptr<teste::ServidorDeAtualizacao> servidor;
  Temporario tmp = criar_temporario(jogo / "ORVAN.exe").valor();
  std::string conteudo, sha;
  RitmoDoDownload ritmo;
  std::vector<std::chrono::milliseconds> pausas;
};

TEST_F(PorProxy, RetomaComO206DoServidor) {
  servidor->falhar(FalhaDoServidor::cortar_apos(kTamanho * 4 / 10));
  auto r = baixar();
  ASSERT_TRUE(r.ok()) << r.erro();
  EXPECT_TRUE(teste::ler_arquivo(tmp.caminho()) == conteudo);  // not printed: a megabyte
  EXPECT_EQ(servidor->bytes_enviados(), kTamanho);
  auto pedidos = servidor->pedidos();
  ASSERT_EQ(pedidos.size(), 2u);
  EXPECT_EQ(pedidos[1].range, "bytes=400000-");
  EXPECT_EQ(pausas, std::vector<std::chrono::milliseconds>{2s});
  EXPECT_GE(proxy.tuneis(), 1);
  EXPECT_EQ(proxy.recusados(), 0);
}

TEST_F(PorProxy, Um404NaoViraCorpoDoArquivo) {
  servidor->falhar(FalhaDoServidor::com_status(404), 4);
  auto r = baixar();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro(), "exe: HTTP 404, o bucket ainda publica");
  EXPECT_EQ(std::filesystem::file_size(tmp.caminho()), 0u);
  // No 404 body was ever taken for the file.
  EXPECT_EQ(registro.linhas(),
            (std::vector<std::string>{
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 2 s, a partir de 0 bytes",
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 4 s, a partir de 0 bytes",
                "[atualizacao] exe: HTTP 404, o bucket ainda publica; de novo em 8 s, a partir de 0 bytes"}));
  for (const auto& p : servidor->pedidos()) EXPECT_FALSE(p.range);
  EXPECT_GE(proxy.tuneis(), 1);
}

}  // namespace
}  // namespace orvan::atualizacao

int main(int argc, char** argv) {
  orvan::atualizacao::isolar_montagens();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
