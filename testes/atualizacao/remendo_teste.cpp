// Patches in the update run, against the real test server and real files:
// one applied to the installed game or launcher, and each way one can fail,
// which always ends in the whole download in the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio_do_download.hpp"
#include "atualizacao/manifesto.hpp"
#include "fixture_da_execucao.hpp"
#include "remendos.hpp"

namespace orvan::atualizacao {
namespace {

using teste::gravar_arquivo;
using teste::ler_arquivo;
using teste::sha256_hex_de_teste;

std::string fazer(const std::string& de, const std::string& para) {
  auto r = publicar::fazer_remendo(de, para);
  EXPECT_TRUE(r.ok()) << r.erro();
  return r.ok() ? *r : std::string();
}

std::string registro_de(const std::string& de, const std::string& para, const std::string& sha, uint64_t tamanho) {
  return R"({"de":")" + de + R"(","para":")" + para + R"(","sha256":")" + sha + R"(","tamanho":)" +
         std::to_string(tamanho) + "}";
}

// The lines of `log` from `desde` on that start with `prefixo`.
std::vector<std::string> linhas_com(const std::string& log, size_t desde, const std::string& prefixo) {
  std::vector<std::string> r;
  size_t p = desde;
  while ((p = log.find(prefixo, p)) != std::string::npos) {
    size_t fim = log.find('\n', p);
    r.push_back(log.substr(p, fim - p));
    p = fim;
  }
  return r;
}

class Remendos : public Execucao {
 protected:
  // The installed game; the published one has scattered changes and an insertion.
  const std::string velho = teste::bytes_de_teste(400000, 7);
  const std::string novo = [this] {
    std::string n = velho;
    for (size_t i = 5000; i + 100 < n.size(); i += 97000) n.replace(i, 100, teste::bytes_de_teste(100, 9));
    n.insert(200000, teste::bytes_de_teste(3000, 8));
    return n;
  }();
  const std::string sha_velho = sha256_hex_de_teste(velho);
  const std::string sha_novo = sha256_hex_de_teste(novo);

  // Stores `bytes` under `exe/<sha>` (their own digest unless told) and
  // answers the list with one patch from `de` to the published game.
  std::string listar(const std::string& de, const std::string& bytes, std::optional<std::string> sha = {},
                     bool servir = true) {
    const std::string nome = sha.value_or(sha256_hex_de_teste(bytes));
    if (servir) gravar_arquivo(pub.pasta / "exe" / nome, bytes);
    // Appended: GCC 12 at -O3 warns -Wrestrict on a literal plus a temporary
    // string (GCC bug 105329); can go with GCC 13.
    std::string lista = "[";
    lista.append(registro_de(de, sha_novo, nome, bytes.size())).append("]");
    return lista;
  }
};

TEST_F(Remendos, AplicadoDeixaOJogoIgualAoPublicadoBaixandoSoORemendo) {
  gravar_arquivo(jogo(), velho);
  const std::string remendo = fazer(velho, novo);
  ASSERT_LT(remendo.size(), novo.size() / 10);
  const std::string sha_remendo = sha256_hex_de_teste(remendo);
  pub.remendos = listar(sha_velho, remendo);
  pub.publicar("30", novo);

  Faixa f = rodar();
  EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":"30"})");
  EXPECT_TRUE(ler_arquivo(jogo()) == novo);
  EXPECT_EQ(medido.copiar(), sha_novo);
  EXPECT_EQ(pedidos_de("/exe/" + sha_remendo), 1);
  EXPECT_EQ(pedidos_de("/exe/" + sha_novo), 0);
  // The band counts the patch's bytes against its size.
  const std::string t = std::to_string(remendo.size());
  EXPECT_EQ(mensagens.at(1).dump(), R"({"estado":"baixando","bytes":0,"total":)" + t + "}");
  EXPECT_EQ(mensagens.at(mensagens.size() - 2).dump(),
            R"({"estado":"baixando","bytes":)" + t + R"(,"total":)" + t + "}");
  EXPECT_TRUE(no_registro("[atualizacao] remendo aplicado: " + t + " bytes baixados em vez de " +
                          std::to_string(novo.size()) + "\n"));
  EXPECT_EQ(teste::nomes_na_pasta(raiz / "launcher"), (std::vector<std::string>{"ORVAN.exe", "orvan-launcher"}));
}

// Every failure of a patch writes one line and the same run downloads the
// whole executable; a patch from another installed digest is never fetched.
TEST_F(Remendos, CadaFalhaDaUmaLinhaEBaixaOExeInteiro) {
  const std::string remendo = fazer(velho, novo);
  std::string outro_exe = novo;
  outro_exe[123] ^= 1;
  std::string trocado = remendo;
  trocado.back() ^= 1;
  struct Caso {
    std::string nome;
    std::function<std::string()> lista;
    std::string linha;  // empty: no line, and the patch is never asked for
  } casos[] = {
      {"404", [&] { return listar(sha_velho, remendo, {}, false); }, "nao baixou (exe: HTTP 404"},
      {"digest do remendo", [&] { return listar(sha_velho, trocado, sha256_hex_de_teste(remendo)); },
       "baixado nao e o do manifesto"},
      {"quadro corrompido", [&] { return listar(sha_velho, "isto nao e um quadro zstd"); },
       "nao aplicado (remendo corrompido: "},
      {"quadro truncado", [&] { return listar(sha_velho, remendo.substr(0, remendo.size() / 2)); },
       "nao aplicado (remendo truncado)"},
      {"dois quadros", [&] { return listar(sha_velho, remendo + remendo); },
       "nao aplicado (dados depois do quadro do remendo)"},
      {"resultado de outro digest", [&] { return listar(sha_velho, fazer(velho, outro_exe)); },
       "deu outro exe (" + sha256_hex_de_teste(outro_exe).substr(0, 8) + " vs " + sha_novo.substr(0, 8) + ")"},
      {"resultado longo demais", [&] { return listar(sha_velho, fazer(velho, novo + "um pouco mais")); },
       "nao aplicado (o resultado passa dos " + std::to_string(novo.size()) + " bytes publicados)"},
      {"resultado curto", [&] { return listar(sha_velho, fazer(velho, novo.substr(0, novo.size() - 1))); },
       "nao aplicado (o resultado tem " + std::to_string(novo.size() - 1) + " de " + std::to_string(novo.size())},
      {"de outro exe instalado", [&] { return listar(sha256_hex_de_teste("outro jogo"), remendo); }, ""},
  };
  int versao = 40;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    gravar_arquivo(jogo(), velho);
    pub.remendos = c.lista();
    pub.publicar(std::to_string(++versao), novo);
    const size_t desde = registro().size();
    const int inteiros = pedidos_de("/exe/" + sha_novo);
    const auto remendo_pedido = pedidos_de("/exe/" + sha256_hex_de_teste(remendo));

    Faixa f = rodar();
    EXPECT_EQ(para_json(f).dump(), R"({"estado":"atualizado","versao":")" + std::to_string(versao) + "\"}");
    EXPECT_TRUE(ler_arquivo(jogo()) == novo);
    EXPECT_EQ(pedidos_de("/exe/" + sha_novo), inteiros + 1);
    const auto linhas = linhas_com(registro(), desde, "[atualizacao] remendo");
    if (c.linha.empty()) {
      EXPECT_TRUE(linhas.empty());
      EXPECT_EQ(pedidos_de("/exe/" + sha256_hex_de_teste(remendo)), remendo_pedido);
    } else {
      ASSERT_EQ(linhas.size(), 1u);
      EXPECT_NE(linhas[0].find(c.linha), std::string::npos) << linhas[0];
      EXPECT_TRUE(linhas[0].ends_with("; baixando o exe inteiro")) << linhas[0];
    }
    EXPECT_EQ(teste::nomes_na_pasta(raiz / "launcher"), (std::vector<std::string>{"ORVAN.exe", "orvan-launcher"}));
  }
}

// A patch download cut short resumes with a range request, in the same run
// and, kept under its digest's name, in the next one.
TEST_F(Remendos, DownloadDoRemendoRetoma) {
  const std::string remendo = fazer(velho, novo);
  const std::string sha_remendo = sha256_hex_de_teste(remendo);
  const uint64_t metade = remendo.size() / 2;
  pub.remendos = listar(sha_velho, remendo);
  pub.publicar("50", novo);

  gravar_arquivo(jogo(), velho);
  servidor->falhar_em("/exe/", teste::FalhaDoServidor::cortar_apos(metade));
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"50"})");
  EXPECT_TRUE(ler_arquivo(jogo()) == novo);
  EXPECT_EQ(ranges_do_exe(*servidor), (std::vector<std::string>{"", "bytes=" + std::to_string(metade) + "-"}));

  gravar_arquivo(jogo(), velho);
  gravar_arquivo(raiz / "launcher" / ("ORVAN.exe." + sha_remendo + ".tmp"), remendo.substr(0, metade));
  servidor->zerar();
  const size_t antes = ranges_do_exe(*servidor).size();
  EXPECT_EQ(para_json(rodar()).dump(), R"({"estado":"atualizado","versao":"50"})");
  EXPECT_TRUE(ler_arquivo(jogo()) == novo);
  const auto ranges = ranges_do_exe(*servidor);
  EXPECT_EQ(std::vector<std::string>(ranges.begin() + static_cast<long>(antes), ranges.end()),
            std::vector<std::string>{"bytes=" + std::to_string(metade) + "-"});
  EXPECT_TRUE(
      no_registro("[atualizacao] retomando o download de outra abertura a partir de " + std::to_string(metade)));
  EXPECT_EQ(servidor->bytes_enviados(), ler_arquivo(pub.pasta / "versao.json").size() + remendo.size() - metade);
  EXPECT_EQ(teste::nomes_na_pasta(raiz / "launcher"), (std::vector<std::string>{"ORVAN.exe", "orvan-launcher"}));
}

// The launcher's own file takes a patch the same way, then the new one starts.
TEST_F(Remendos, AutoatualizacaoPorRemendo) {
  const fs::path proprio = raiz / "launcher" / "orvan-launcher";
  gravar_arquivo(proprio, velho);
  gravar_arquivo(jogo(), "jogo 60");
  const std::string remendo = fazer(velho, novo);
  const std::string sha_remendo = sha256_hex_de_teste(remendo);
  gravar_arquivo(pub.pasta / "exe" / sha_remendo, remendo);
  pub.remendos = "[" + registro_de(sha_velho, sha_novo, sha_remendo, remendo.size()) + "]";
  pub.publicar("60", "jogo 60", novo);

  Faixa f = rodar();
  EXPECT_EQ(para_json(f)["estado"], "atualizando_launcher");
  EXPECT_TRUE(encerrado);
  EXPECT_TRUE(ler_arquivo(proprio) == novo);
  EXPECT_EQ(pedidos_de("/exe/" + sha_remendo), 1);
  EXPECT_EQ(pedidos_de("/exe/" + sha_novo), 0);
  EXPECT_TRUE(no_registro("[atualizacao] remendo aplicado: " + std::to_string(remendo.size())));
}

}  // namespace
}  // namespace orvan::atualizacao
