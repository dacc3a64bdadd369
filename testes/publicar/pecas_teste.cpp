// The publisher's pieces that need no server: where settings and
// credentials come from, the destination's address, the XML answers, the
// part size, patches made from mapped files.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "apoio/pasta_temporaria.hpp"
#include "cliente_s3.hpp"
#include "credenciais_aws.hpp"
#include "envio_em_partes.hpp"
#include "linha_de_comando_s3.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/mapeamento.hpp"
#include "progresso.hpp"
#include "remendos.hpp"
#include "xml_s3.hpp"

namespace orvan::publicar {
namespace {

using Mapa = std::map<std::string, std::string>;

// The map is copied into the lambda, so the returned function stays valid after a temporary map
// such as de({...}) is gone. An unset name gives nullopt, which keeps "not set" distinct from "set
// to an empty string".
Ambiente de(const Mapa& m) {
  return [m](const std::string& nome) -> std::optional<std::string> {
    auto i = m.find(nome);
    if (i == m.end()) return std::nullopt;
    return i->second;
  };
}

TEST(CredenciaisAws, AmbienteAntesDosArquivosEPerfilEscolhido) {
  teste::PastaTemporaria pasta;
  const std::string casa = pasta.caminho().string();
  // The indentation, the blanks around the values and the comment line are part of the test: "
  // aws_access_key_id=OUTRO  " has to come back as exactly OUTRO, or the key comparison below
  // fails.
  teste::gravar_arquivo(
      pasta / ".aws/credentials",
      "# comentario\n[default]\naws_access_key_id = PADRAO\naws_secret_access_key = s-padrao\n"
      "[outro]\n  aws_access_key_id=OUTRO  \naws_secret_access_key = s-outro\naws_session_token = t\n");
  // The two files name the same profile differently, [outro] in credentials and [profile outro] in
  // config, so a single AWS_PROFILE=outro has to find both sections.
  teste::gravar_arquivo(pasta / ".aws/config",
                        "[default]\nregion = sa-east-1\n[profile outro]\nregion = eu-west-3\n"
                        "endpoint_url = https://s3.outro.example\n");
  struct Caso {
    const char* nome;
    Mapa ambiente;
    std::string chave, token, regiao, endpoint;
  };
  // Precedence, case by case: AWS_REGION beats AWS_DEFAULT_REGION, and either beats the region in
  // the file. The key pair is taken whole from one source: an AWS_ACCESS_KEY_ID without its secret
  // is ignored and the file supplies PADRAO, so halves of two identities are never joined. The
  // default profile has no token and no endpoint, and both then read as empty strings.
  const std::vector<Caso> casos = {
      {"arquivo, perfil padrao", {{"HOME", casa}}, "PADRAO", "", "sa-east-1", ""},
      {"perfil nomeado",
       {{"HOME", casa}, {"AWS_PROFILE", "outro"}},
       "OUTRO",
       "t",
       "eu-west-3",
       "https://s3.outro.example"},
      {"ambiente vence o arquivo",
       {{"HOME", casa},
        {"AWS_ACCESS_KEY_ID", "AMB"},
        {"AWS_SECRET_ACCESS_KEY", "s"},
        {"AWS_SESSION_TOKEN", "tt"},
        {"AWS_REGION", "us-west-2"},
        {"AWS_DEFAULT_REGION", "ap-south-1"},
        {"AWS_ENDPOINT_URL", "https://e.example"}},
       "AMB",
       "tt",
       "us-west-2",
       "https://e.example"},
      {"so a chave no ambiente: o arquivo inteiro",
       {{"HOME", casa}, {"AWS_ACCESS_KEY_ID", "AMB"}},
       "PADRAO",
       "",
       "sa-east-1",
       ""},
      {"regiao padrao", {{"HOME", casa}, {"AWS_DEFAULT_REGION", "ap-south-1"}}, "PADRAO", "", "ap-south-1", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto r = ler_configuracao_aws(de(c.ambiente), std::nullopt);
    ASSERT_TRUE(r.ok()) << r.erro();
    EXPECT_EQ(r->credenciais.chave_de_acesso, c.chave);
    EXPECT_EQ(r->credenciais.token_de_sessao, c.token);
    EXPECT_EQ(r->regiao, c.regiao);
    EXPECT_EQ(r->endpoint, c.endpoint);
  }
  // --endpoint wins; a profile missing from the file is an error that names
  // the file and no secret.
  auto r = ler_configuracao_aws(de({{"HOME", casa}, {"AWS_ENDPOINT_URL", "https://e"}}), "https://opcao");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->endpoint, "https://opcao");
  r = ler_configuracao_aws(de({{"HOME", casa}, {"AWS_PROFILE", "nenhum"}}), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.erro().find("nenhum"), std::string::npos);
  EXPECT_EQ(r.erro().find("s-padrao"), std::string::npos);
  // The region becomes part of the host name when no endpoint is given, so a value with slashes or
  // dots segments could change the address. It is refused while the configuration is read.
  r = ler_configuracao_aws(de({{"HOME", casa}, {"AWS_REGION", "us-east-1/../x"}}), std::nullopt);
  EXPECT_FALSE(r.ok());
}

TEST(LocalS3, BucketEPrefixo) {
  struct Caso {
    const char* texto;
    bool aceito;
    std::string bucket, prefixo;
  };
  // A prefix comes back either empty or ending in "/", so a key can be appended directly:
  // "launcher/update" and "launcher/update/" give the same result. Refused are an upper-case or
  // two-letter bucket, empty, "." and ".." segments, a control character and another scheme.
  const std::vector<Caso> casos = {
      {"s3://orvan/launcher/update/", true, "orvan", "launcher/update/"},
      {"s3://orvan/launcher/update", true, "orvan", "launcher/update/"},
      {"s3://orvan", true, "orvan", ""},
      {"s3://orvan/", true, "orvan", ""},
      {"s3://orvan.cdn-1/a b+c/", true, "orvan.cdn-1", "a b+c/"},
      {"s3://Orvan/x/", false, "", ""},
      {"s3://ab/x/", false, "", ""},
      {"s3://orvan//x/", false, "", ""},
      {"s3://orvan/../x/", false, "", ""},
      {"s3://orvan/a/./b/", false, "", ""},
      {"s3://orvan/a\nb/", false, "", ""},
      {"https://orvan/x/", false, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    auto r = ler_local_s3(c.texto);
    ASSERT_EQ(r.ok(), c.aceito);
    if (!r) continue;
    EXPECT_EQ(r->bucket, c.bucket);
    EXPECT_EQ(r->prefixo, c.prefixo);
  }
  // A key keeps its "/" as a path separator, while a query value has it encoded as %2F. In the key
  // a space becomes %20 and a literal plus %2B, so the two can't be confused.
  EXPECT_EQ(codificar_chave("a b+c/exe/~x_y-z.1"), "a%20b%2Bc/exe/~x_y-z.1");
  EXPECT_EQ(codificar_valor("id/+=x"), "id%2F%2B%3Dx");
}

TEST(ClienteS3, EnderecamentoPorCaminhoOuPorDominio) {
  struct Caso {
    const char* endpoint;
    const char* bucket;
    std::optional<bool> caminho;
    const char* esperado;  // nullptr: refused
  };
  // With nullopt the client chooses the form itself. A plain bucket goes into the host name;
  // orvan.cdn goes into the path, since a wildcard certificate covers one label only, and so does
  // any bucket on an IP address, which can't take a subdomain. An explicit true or false overrides
  // that choice. An empty endpoint is built from the region. Plain http is accepted for the
  // loopback hosts here and refused for s3.example.com.
  const std::vector<Caso> casos = {
      {"https://s3.example.com", "orvan", std::nullopt, "https://orvan.s3.example.com/update/exe/a%20b"},
      {"https://s3.example.com/", "orvan", true, "https://s3.example.com/orvan/update/exe/a%20b"},
      {"https://s3.example.com:8443", "orvan.cdn", std::nullopt,
       "https://s3.example.com:8443/orvan.cdn/update/exe/a%20b"},
      {"http://127.0.0.1:9000", "orvan", std::nullopt, "http://127.0.0.1:9000/orvan/update/exe/a%20b"},
      {"http://localhost:9000", "orvan", false, "http://orvan.localhost:9000/update/exe/a%20b"},
      {"", "orvan", std::nullopt, "https://orvan.s3.sa-east-1.amazonaws.com/update/exe/a%20b"},
      {"http://s3.example.com", "orvan", std::nullopt, nullptr},
      {"ftp://127.0.0.1", "orvan", std::nullopt, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.endpoint);
    auto cliente = ClienteS3::criar({{"K", "S", ""}, "sa-east-1", c.endpoint}, c.bucket, c.caminho);
    // Being an ASSERT, this also guards the comparison below: once it passes, a client that exists
    // has a non-null expected address.
    ASSERT_EQ(cliente.ok(), c.esperado != nullptr);
    if (cliente) {
      EXPECT_EQ((*cliente)->endereco("update/exe/a b"), c.esperado);
    }
  }
}

TEST(XmlS3, TextosEBlocos) {
  const std::string xml =
      "<ListBucketResult><Contents><Key>a&amp;amp;b</Key><Size>3</Size></Contents>"
      "<Contents><Key>c&#x41;&#66;&#0;&bogus;</Key></Contents><Key>solta</Key><Code>x";
  const auto blocos = blocos_xml(xml, "Contents");
  ASSERT_EQ(blocos.size(), 2u);
  // Entities are decoded once: a key holding "&amp;" keeps it.
  EXPECT_EQ(texto_xml(blocos[0], "Key"), "a&amp;b");
  // &#x41; and &#66; decode to A and B, while the NUL reference and the unknown entity stay as
  // they were written.
  EXPECT_EQ(texto_xml(blocos[1], "Key"), "cAB&#0;&bogus;");
  // The search covers the whole text, so the loose Key outside both Contents blocks counts too.
  EXPECT_EQ(textos_xml(xml, "Key").size(), 3u);
  EXPECT_EQ(texto_xml(xml, "Code"), "");  // left open
  EXPECT_EQ(texto_xml("<Key>" + escapar_xml("<&'\">") + "</Key>", "Key"), "<&'\">");
}

TEST(EnvioEmPartes, TamanhoDaParte) {
  EXPECT_EQ(tamanho_da_parte_para(1ull << 30, kPartePadrao), kPartePadrao);
  // A requested size below the minimum is raised to it, not refused.
  EXPECT_EQ(tamanho_da_parte_para(1ull << 30, 1), kParteMinima);
  // Never more parts than the store allows.
  const uint64_t enorme = 1ull << 40;
  const uint64_t parte = tamanho_da_parte_para(enorme, kParteMinima);
  // The division rounds up because a short last part still counts as one: 10 bytes in parts of 4
  // are (10 + 3) / 4 = 3 parts.
  EXPECT_LE((enorme + parte - 1) / parte, kMaximoDePartes);
}

// On a terminal one line redrawn in place, under 80 columns; otherwise a
// line when an object starts and one when it ends.
TEST(Progresso, BarraNoTerminalLinhasForaDele) {
  using namespace std::chrono_literals;
  // Time is a plain variable that the clock lambda reads by reference. It moves only where the
  // test adds to it, so rates and remaining times come out exact without sleeping.
  Progresso::Relogio::time_point agora{};
  // The name is 75 characters long, so a line under 80 columns has to shorten it.
  const std::string nome = "update/exe/" + std::string(64, 'f');
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    std::ostringstream saida;
    Progresso p(saida, terminal, [&] { return agora; });
    p.comecar(nome, 100u << 20, 10u << 20);
    agora += 3s;
    p.atualizar(40u << 20);  // 30 MiB in 3 s: 60 MiB left at 10 MiB/s, 6 s
    agora += 1s;
    p.atualizar(50u << 20);
    p.terminar();
    const std::string texto = saida.str();
    if (terminal) {
      // 40 of 100 MiB fills 6 of the 16 cells, 6.4 rounded down.
      EXPECT_NE(texto.find("\r\x1b[Kexe ffffffffffff [######          ] 40.0 MiB / 100.0 MiB  10.0 MiB/s  0:06"),
                std::string::npos)
          << texto;
      std::istringstream desenhos(texto);
      std::string d;
      // Visible width: the line less its erase sequence.
      while (std::getline(desenhos, d, '\r')) EXPECT_LT(d.size() - (d.starts_with("\x1b[K") ? 3 : 0), 80u) << d;
    } else {
      // The rate leaves out what the server already had: (100 - 10) MiB in 4 s is 22.5 MiB/s. The
      // end counts the object as complete although the last update said 50 MiB, and the updates in
      // between print nothing.
      EXPECT_EQ(texto, "enviando " + nome + " (100.0 MiB, 10.0 MiB ja no servidor)\nenviado " + nome +
                           " em 0:04 (22.5 MiB/s)\n");
    }
  }
}

TEST(Limpar, DigestosDeQualquerParteDoManifesto) {
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  const std::string manifesto = R"({"formato":1,"exe":{"sha256":")" + a + R"("},"launcher":{"sha256":")" + b +
                                R"("},"remendos":[{"de":")" + a + R"(","arquivo":")" + c +
                                R"("}],"versao":"ABCDEF","outro":")" + std::string(64, 'A') + R"("})";
  // Digests are found by their form, under whatever field they appear. The repeated one is listed
  // once; the short "ABCDEF" and the 64 upper-case letters don't count.
  EXPECT_EQ(digestos_nomeados(manifesto), (std::vector<std::string>{a, b, c}));
  EXPECT_TRUE(digestos_nomeados("{nao e json").empty());
}

// A patch made from mapped files and written as it comes has the very bytes
// of the one made in memory: sizes around the slices the new file is handed
// over in, an empty old file, and one cut off at its ceiling.
TEST(Remendo, DeArquivosMapeadosIgualAoFeitoEmMemoria) {
  constexpr size_t kMiB = 1u << 20;
  const std::string base = teste::bytes_de_teste(17 * kMiB, 3);
  auto mudado = [&](size_t n) {
    std::string s = base.substr(0, n);
    // Overwrites 64 bytes at offset 1000 and then every 3 MiB. The bound keeps each replacement
    // inside the string, so its length stays n: for 5200 bytes only 1000 to 1063 change.
    for (size_t i = 1000; i + 64 < s.size(); i += 3 * kMiB) s.replace(i, 64, teste::bytes_de_teste(64, 5));
    return s;
  };
  struct Caso {
    const char* nome;
    std::string antigo, novo;
  } casos[] = {
      {"pequeno", base.substr(0, 5000), mudado(5200)},
      {"uma fatia exata", base.substr(0, 8 * kMiB), mudado(8 * kMiB)},
      {"uma fatia e um byte", base.substr(0, 8 * kMiB), mudado(8 * kMiB + 1)},
      {"duas fatias e um bloco e pouco", base.substr(0, 12 * kMiB), mudado(16 * kMiB + 131072 + 5)},
      {"antigo vazio", "", mudado(300000)},
  };
  teste::PastaTemporaria pasta;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::gravar_arquivo(pasta / "antigo", c.antigo);
    teste::gravar_arquivo(pasta / "novo", c.novo);
    auto antigo = plataforma::mapear_para_leitura(pasta / "antigo");
    auto novo = plataforma::mapear_para_leitura(pasta / "novo");
    ASSERT_TRUE(antigo && novo);
    auto em_memoria = fazer_remendo(c.antigo, c.novo);
    ASSERT_TRUE(em_memoria.ok()) << em_memoria.erro();
    auto feito = fazer_remendo_em_arquivo(*antigo, *novo, pasta / "remendo", UINT64_MAX);
    ASSERT_TRUE(feito.ok()) << feito.erro();
    ASSERT_TRUE(feito->has_value());
    // EXPECT_TRUE over == keeps a mismatch from printing megabytes of binary data, as EXPECT_EQ
    // would.
    EXPECT_TRUE(teste::ler_arquivo(pasta / "remendo") == *em_memoria);
    EXPECT_EQ((*feito)->tamanho, em_memoria->size());
    EXPECT_EQ((*feito)->sha256, *sha256_dos_bytes(*em_memoria));

    // At its ceiling it stops, whatever it wrote so far.
    auto cortado = fazer_remendo_em_arquivo(*antigo, *novo, pasta / "remendo", em_memoria->size());
    // The ceiling is exclusive: a limit equal to the patch's own size already cuts it. That is a
    // success without a value, not an error. This run writes to the same path, so it has to come
    // after the byte comparison above.
    ASSERT_TRUE(cortado.ok()) << cortado.erro();
    EXPECT_FALSE(cortado->has_value());
  }
}

}  // namespace
}  // namespace orvan::publicar
