// orvan-publicar against a real S3-compatible server on 127.0.0.1: order,
// headers, skips, resumed multipart uploads, key checks, clear failures,
// limpar, and a launcher updating from the bucket it filled.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "apoio/nucleo_filho.hpp"
#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/verificado.hpp"
#include "destino_s3.hpp"
#include "servidor_s3.hpp"

namespace orvan {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using teste::gravar_arquivo;
using teste::ler_arquivo;
using namespace std::chrono_literals;

// ORVAN_FONTE is a macro set by the build, so the key is found whatever folder the test runs in.
// This secret key is the default of publicar, and it must pair with the public key read below, or
// manifesto_vivo returns nothing.
const std::string kChaveDeTeste = std::string(ORVAN_FONTE) + "/testes/atualizacao/chave_secreta_so_para_testes.txt";

// Keeps the first 64 characters of the file, so a line break at its end does not reach the
// signature check. A shorter file would come back whole, and the check would then be given a key
// of the wrong length.
std::string chave_publica_de_teste() {
  std::string s = ler_arquivo(fs::path(ORVAN_FONTE) / "testes/atualizacao/chave_publica_so_para_testes.txt");
  return s.substr(0, 64);
}

// What one run of the tool left behind. The code stays -1 when the process timed out or was ended
// by a signal. Since -1 also passes a "not 0" check, the failure tests look for a text in erro as
// well.
struct Execucao {
  int codigo = -1;
  std::string saida, erro;
};

// The standard fixes the output of mt19937, so the same seed and size give the same bytes, and so
// the same digest and object name, on each run. A different seed gives files that the bucket keeps
// apart. One generator call is spent per byte, keeping its low 8 bits.
std::string bytes_aleatorios(size_t n, unsigned semente) {
  std::mt19937 g(semente);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

class Bucket : public ::testing::Test {
 protected:
  // The tool with s3rver's credentials and the test's own state folder; no
  // file of the user's (HOME is the test's folder).
  Execucao rodar(const std::vector<std::string>& args, const std::string& endpoint,
                 std::map<std::string, std::optional<std::string>> extra = {}) {
    // The endpoint does not go on the command line: it travels in AWS_ENDPOINT_URL below, which
    // lets a test case replace it through extra.
    std::vector<std::string> argv = {teste::binario("orvan-publicar")};
    argv.insert(argv.end(), args.begin(), args.end());
    // A nullopt entry takes the variable away from the tool, so a profile, region or proxy set on
    // the developer's machine cannot change the result.
    std::map<std::string, std::optional<std::string>> ambiente = {{"AWS_ACCESS_KEY_ID", teste::kChaveDoServidor},
                                                                  {"AWS_SECRET_ACCESS_KEY", teste::kChaveDoServidor},
                                                                  {"AWS_SESSION_TOKEN", std::nullopt},
                                                                  {"AWS_PROFILE", std::nullopt},
                                                                  {"AWS_CONFIG_FILE", std::nullopt},
                                                                  {"AWS_SHARED_CREDENTIALS_FILE", std::nullopt},
                                                                  {"AWS_DEFAULT_REGION", std::nullopt},
                                                                  {"AWS_REGION", "us-east-1"},
                                                                  {"AWS_ENDPOINT_URL", endpoint},
                                                                  {"HOME", raiz.string()},
                                                                  {"ORVAN_PUBLICAR_ESTADO", (raiz / "estado").string()},
                                                                  {"ORVAN_PUBLICAR_PAUSA_MS", "0"},
                                                                  {"http_proxy", std::nullopt},
                                                                  {"https_proxy", std::nullopt},
                                                                  {"all_proxy", std::nullopt}};
    // Applied last and by assignment, so an entry of extra replaces the default above. With insert
    // the default would stay, and a case that removes the credentials would still run with them.
    for (auto& [k, v] : extra) ambiente[k] = v;
    teste::ProcessoFilho p(argv, ambiente);
    // With its input closed, a tool that tried to read an answer would meet end of file instead of
    // holding the test until the time limit.
    p.fechar_entrada();
    auto fim = p.esperar_fim(120s);
    Execucao e;
    // An empty fim means the 120 s ran out. The check comes first because the wait macros need a
    // real status to read.
    e.codigo = fim && WIFEXITED(*fim) ? WEXITSTATUS(*fim) : -1;
    e.saida = p.texto(teste::Fluxo::Saida);
    e.erro = p.texto(teste::Fluxo::Erro);
    return e;
  }

  // Publishes with the arguments common to most tests. The options in extra come last, and a test
  // that needs another signer passes its key file in chave.
  Execucao publicar(const std::string& endpoint, const std::string& versao, const fs::path& jogo,
                    std::vector<std::string> extra = {}, const std::string& chave = kChaveDeTeste) {
    std::vector<std::string> args = {"publicar", "--chave",     chave,       "--versao",          versao,
                                     "--jogo",   jogo.string(), "--destino", "s3://orvan/update/"};
    args.insert(args.end(), extra.begin(), extra.end());
    return rodar(args, endpoint);
  }

  // An object as any reader gets it, without credentials.
  httplib::Result ler(const teste::ServidorS3& s, const std::string& chave) {
    // Plain GET straight to the server. These requests carry no authorization header, which is how
    // resumo tells them from the tool's. The result is empty when there was no HTTP reply at all,
    // so it has to be tested before its status is read.
    httplib::Client c("127.0.0.1", s.porta());
    return c.Get("/orvan/" + chave);
  }

  // The manifest now served, or nullopt when either file is missing or the signature does not
  // match the test public key. A test that gets a value has therefore checked the signature too.
  std::optional<atualizacao::ManifestoVerificado> manifesto_vivo(const teste::ServidorS3& s) {
    auto m = ler(s, "update/manifest.json");
    auto sig = ler(s, "update/manifest.sig");
    if (!m || m->status != 200 || !sig || sig->status != 200) return std::nullopt;
    // The body goes in exactly as served, since the signature covers those bytes. Parsing and
    // writing the JSON again could change them and fail the check.
    auto lido = atualizacao::verificar_e_ler_manifesto(chave_publica_de_teste(), sig->body, m->body);
    if (!lido) return std::nullopt;
    return *lido;
  }

  teste::PastaTemporaria temporaria;
  // Must stay below temporaria: members are initialised in the order they are declared, and this
  // one reads the other's path.
  const fs::path raiz = temporaria.caminho();
};

// "PUT /orvan/update/manifest.json" for each signed request (the tool's, not
// the test's own reads) from `desde` on.
std::vector<std::string> resumo(const std::vector<json>& pedidos, size_t desde = 0) {
  std::vector<std::string> v;
  // The index desde counts in the full list, unsigned reads included. Callers must take it from
  // pedidos().size() and not from the size of an earlier summary.
  for (size_t i = desde; i < pedidos.size(); ++i) {
    if (!pedidos[i]["cabecalhos"].contains("authorization")) continue;
    std::string s = pedidos[i]["metodo"].get<std::string>() + " " + pedidos[i]["caminho"].get<std::string>();
    const std::string consulta = pedidos[i]["consulta"];
    // The server picks a new upload id for an upload, so it is replaced by a fixed letter to allow
    // exact comparison: "partNumber=2&uploadId=abc" becomes "partNumber=2&uploadId=U". The pattern
    // stops at the next "&", which keeps any parameter that follows.
    if (!consulta.empty()) s += "?" + std::regex_replace(consulta, std::regex("uploadId=[^&]*"), "uploadId=U");
    v.push_back(s);
  }
  return v;
}

// Publishes three times: to an empty bucket, then a new game with a launcher, then the same
// command again. The exact request lists fix the order of writes as well as which writes are
// skipped.
TEST_F(Bucket, PublicaEmOrdemComOsCabecalhosEPulaOQueJaEstaLa) {
  teste::ServidorS3 s3(raiz / "servidor");
  gravar_arquivo(raiz / "v1" / "ORVAN.exe", bytes_aleatorios(300000, 1));
  gravar_arquivo(raiz / "v2" / "ORVAN.exe", bytes_aleatorios(300000, 2));
  gravar_arquivo(raiz / "PlayOrvanOnline.exe", bytes_aleatorios(100000, 3));

  auto e = publicar(s3.endpoint(), "1.0", raiz / "v1" / "ORVAN.exe");
  ASSERT_EQ(e.codigo, 0) << e.erro;
  auto m1 = manifesto_vivo(s3);
  ASSERT_TRUE(m1);
  EXPECT_EQ(m1->serie, 1u);
  const std::string exe1 = "/orvan/update/exe/" + m1->exe.sha256;
  // The order protects readers: the executable is sent and confirmed by a second HEAD before the
  // manifest that names it is written. A run that stops halfway leaves no manifest pointing to a
  // missing object. With no live manifest, its signature is not asked for.
  EXPECT_EQ(resumo(s3.pedidos()),
            (std::vector<std::string>{"GET /orvan/update/manifest.json", "HEAD " + exe1, "PUT " + exe1, "HEAD " + exe1,
                                      "PUT /orvan/update/manifest.json", "PUT /orvan/update/manifest.sig",
                                      "PUT /orvan/update/versao.json"}));

  // What the players' side is served: the bytes, and the cache headers.
  auto exe = ler(s3, "update/exe/" + m1->exe.sha256);
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->body, ler_arquivo(raiz / "v1" / "ORVAN.exe"));
  // The name is the digest of the content, so the bytes under it are not expected to change and
  // may be cached for a year. The small files below keep their names from one publication to the
  // next, so they must be revalidated.
  EXPECT_EQ(exe->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(exe->get_header_value("Content-Type"), "application/octet-stream");
  EXPECT_EQ(exe->get_header_value("x-amz-meta-sha256"), m1->exe.sha256);
  for (const auto& [nome, tipo] : std::map<std::string, std::string>{{"manifest.json", "application/json"},
                                                                     {"manifest.sig", "text/plain; charset=utf-8"},
                                                                     {"versao.json", "application/json"}}) {
    SCOPED_TRACE(nome);
    auto r = ler(s3, "update/" + nome);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(r->get_header_value("Content-Type"), tipo);
  }
  auto dica = ler(s3, "update/versao.json");
  auto manifesto = ler(s3, "update/manifest.json");
  // versao.json carries the digest of the manifest it goes with. The expected digest is computed
  // from the verified manifest, which ties the hint to the signed files and not just to a
  // well-formed text.
  EXPECT_EQ(atualizacao::ler_dica(dica->body), atualizacao::montar_verificado(*m1).manifesto_sha256);

  // Second: a new game and a launcher; the serie follows the live one, and an
  // object already there with the same size and digest is not sent again.
  const size_t antes = s3.pedidos().size();
  e = publicar(s3.endpoint(), "2.0", raiz / "v2" / "ORVAN.exe",
               {"--launcher", (raiz / "PlayOrvanOnline.exe").string()});
  ASSERT_EQ(e.codigo, 0) << e.erro;
  auto m2 = manifesto_vivo(s3);
  ASSERT_TRUE(m2);
  EXPECT_EQ(m2->serie, 2u);
  ASSERT_TRUE(m2->launcher);
  // Taken after the second publication, so the list compared below holds the third run alone.
  const size_t meio = s3.pedidos().size();
  e = publicar(s3.endpoint(), "2.0", raiz / "v2" / "ORVAN.exe",
               {"--launcher", (raiz / "PlayOrvanOnline.exe").string()});
  ASSERT_EQ(e.codigo, 0) << e.erro;
  const std::string exe2 = "/orvan/update/exe/" + m2->exe.sha256;
  const std::string exe_l = "/orvan/update/exe/" + m2->launcher->sha256;
  // Now that a manifest is live, its signature is fetched with it. One HEAD for each executable
  // finds it in place, with no PUT and no second HEAD, yet the three small files are written
  // again.
  EXPECT_EQ(resumo(s3.pedidos(), meio),
            (std::vector<std::string>{"GET /orvan/update/manifest.json", "GET /orvan/update/manifest.sig",
                                      "HEAD " + exe2, "HEAD " + exe_l, "PUT /orvan/update/manifest.json",
                                      "PUT /orvan/update/manifest.sig", "PUT /orvan/update/versao.json"}));
  EXPECT_NE(e.saida.find("ja no bucket: exe/" + m2->exe.sha256), std::string::npos) << e.saida;
  // Repeating a version still makes a new publication: the serie counts publications, here 1, 2
  // and 3, while the version text stayed at 2.0.
  EXPECT_EQ(manifesto_vivo(s3)->serie, 3u);
  // The first version's executable stays: a launcher may still be reading it.
  EXPECT_EQ(ler(s3, "update/exe/" + m1->exe.sha256)->status, 200);
  (void)antes;
  // Delta patches from the live executables hook in here once the manifest lists them.
}

// The journal keeps the confirmed parts: a cut publication changes no small
// file, and the rerun sends only the parts still missing.
TEST_F(Bucket, EnvioEmPartesCortadoTerminaNaNovaExecucao) {
  // The 13 MiB are cut as 5, 5 and 3 MiB. S3 allows just the last part of an upload to be under 5
  // MiB, so this is the smallest part size that can be used here.
  const std::string jogo = bytes_aleatorios(13u << 20, 4);  // three parts of 5 MiB
  gravar_arquivo(raiz / "ORVAN.exe", jogo);
  const std::vector<std::string> partes = {"--parte-mib", "5"};
  int porta;  // the rerun goes to the same endpoint
  {
    // Port 0 lets the server take a free one, which is read back on the next line. The last
    // argument makes part 2 fail, so part 1 is the one part confirmed when the tool gives up.
    teste::ServidorS3 s3(raiz / "servidor", 0, 2);
    porta = s3.porta();
    auto e = publicar(s3.endpoint(), "1.0", raiz / "ORVAN.exe", partes);
    EXPECT_NE(e.codigo, 0);
    EXPECT_NE(e.erro.find("rode o mesmo comando de novo"), std::string::npos) << e.erro;
    EXPECT_NE(e.erro.find("parte 2 de 3"), std::string::npos) << e.erro;
    // The manifest is written after the executable is complete, so a cut upload leaves nothing for
    // launchers to find.
    EXPECT_EQ(ler(s3, "update/manifest.json")->status, 404);
    // The second upload piece (partNumber=2) was tried again before giving up.
    const auto r = resumo(s3.pedidos());
    // Five requests for the same part: the tool insists before it fails. Matching by substring is
    // enough because the upload has three parts; with 20 or more, "partNumber=2" would also match
    // part 20.
    EXPECT_EQ(std::count_if(r.begin(), r.end(),
                            [](const std::string& p) { return p.find("partNumber=2") != std::string::npos; }),
              5);
  }
  // The first server was closed at the end of its block, which frees the port. The new one opens
  // the same folder, where the unfinished upload and its first part are kept, and has no failure
  // set.
  teste::ServidorS3 s3(raiz / "servidor", porta);
  auto e = publicar(s3.endpoint(), "1.0", raiz / "ORVAN.exe", partes);
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_NE(e.saida.find("1 de 3 partes ja no servidor"), std::string::npos) << e.saida;
  auto m = manifesto_vivo(s3);
  ASSERT_TRUE(m);
  const std::string exe = "/orvan/update/exe/" + m->exe.sha256;
  // There is no request to start an upload and none for part 1, so the old upload was continued.
  // The POST with the upload id joins the parts, and the HEAD confirms the object before the
  // manifest goes out.
  EXPECT_EQ(resumo(s3.pedidos()),
            (std::vector<std::string>{
                "GET /orvan/update/manifest.json", "HEAD " + exe, "PUT " + exe + "?partNumber=2&uploadId=U",
                "PUT " + exe + "?partNumber=3&uploadId=U", "POST " + exe + "?uploadId=U", "HEAD " + exe,
                "PUT /orvan/update/manifest.json", "PUT /orvan/update/manifest.sig", "PUT /orvan/update/versao.json"}));
  auto objeto = ler(s3, "update/exe/" + m->exe.sha256);
  ASSERT_TRUE(objeto);
  // Compared inside EXPECT_TRUE so that a failure does not print 13 MiB of binary data; the other
  // large comparisons do the same.
  EXPECT_TRUE(objeto->body == jogo);
  // In S3 the metadata and cache header of a multipart object are given when the upload starts.
  // These values were thus set by the run that was cut, and had to survive until the second run
  // completed the object.
  EXPECT_EQ(objeto->get_header_value("x-amz-meta-sha256"), m->exe.sha256);
  EXPECT_EQ(objeto->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  // Done: the journal is gone, and nothing is resumed by the next run.
  EXPECT_TRUE(fs::is_empty(raiz / "estado"));
}

// The tool must not replace a manifest it cannot verify with the key in hand, since that would cut
// off launchers that trust the other key. The option --nova-chave states that the change is
// intended.
TEST_F(Bucket, RecusaManifestoVivoDeOutraChaveSalvoComNovaChave) {
  teste::ServidorS3 s3(raiz / "servidor");
  gravar_arquivo(raiz / "ORVAN.exe", "jogo");
  auto chave = rodar({"chave", "--saida", (raiz / "outra.key").string()}, s3.endpoint());
  ASSERT_EQ(chave.codigo, 0);
  ASSERT_EQ(publicar(s3.endpoint(), "1.0", raiz / "ORVAN.exe", {}, (raiz / "outra.key").string()).codigo, 0);
  const std::string antes = ler(s3, "update/manifest.json")->body;

  const size_t inicio = s3.pedidos().size();
  auto e = publicar(s3.endpoint(), "2.0", raiz / "ORVAN.exe");
  EXPECT_NE(e.codigo, 0);
  EXPECT_NE(e.erro.find("--nova-chave"), std::string::npos) << e.erro;
  // rfind with position 0 tests for a prefix, so this accepts reads alone. The refusal has to come
  // before the executable is sent, not just before the manifest.
  for (const auto& p : resumo(s3.pedidos(), inicio)) EXPECT_EQ(p.rfind("GET ", 0), 0u) << p;
  EXPECT_EQ(ler(s3, "update/manifest.json")->body, antes);

  e = publicar(s3.endpoint(), "2.0", raiz / "ORVAN.exe", {"--nova-chave"});
  ASSERT_EQ(e.codigo, 0) << e.erro;
  auto m = manifesto_vivo(s3);
  ASSERT_TRUE(m);
  // The count goes on from the manifest signed with the other key, from 1 to 2. Starting again at
  // 1 would not move the serie forward.
  EXPECT_EQ(m->serie, 2u);
}

TEST_F(Bucket, FalhasClarasSemEscreverNada) {
  teste::ServidorS3 s3(raiz / "servidor");
  gravar_arquivo(raiz / "ORVAN.exe", "jogo");
  // A port nobody listens on: the server's own, once it is closed.
  int porta_fechada;
  {
    // Lives just long enough to be given a port. When the block ends the port is closed again, and
    // connecting to it is refused at once instead of timing out.
    teste::ServidorS3 outro(raiz / "outro");
    porta_fechada = outro.porta();
  }
  // A server whose clock runs an hour ahead of this machine's.
  teste::ServidorS3 adiantado(raiz / "adiantado", 0, 0, 60);
  // One failing run: its full arguments, the changes to the environment, and a piece of the
  // expected error. An AWS_ENDPOINT_URL in ambiente wins over the endpoint passed to rodar,
  // because rodar applies it last.
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> ambiente;
    std::string esperado;
  };
  const std::string jogo = (raiz / "ORVAN.exe").string();
  const std::vector<std::string> base = {"publicar", "--chave", kChaveDeTeste, "--versao", "1.0", "--jogo", jogo};
  // Works on a copy of base, so the options of one case do not pile up in the next.
  auto com = [&](std::vector<std::string> extra) {
    auto v = base;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  // The cases cover refusals by the server, a network failure and addresses turned down by the
  // tool itself. Each one expects its own text, so a run that fails for a different reason does
  // not pass.
  const std::vector<Caso> casos = {
      {"chave de acesso errada",
       com({"--destino", "s3://orvan/update/"}),
       {{"AWS_ACCESS_KEY_ID", "NAOEXISTE"}},
       "credenciais recusadas pelo servidor (InvalidAccessKeyId)"},
      {"sem credenciais",
       com({"--destino", "s3://orvan/update/"}),
       {{"AWS_ACCESS_KEY_ID", std::nullopt}, {"AWS_SECRET_ACCESS_KEY", std::nullopt}},
       "sem credenciais"},
      {"bucket inexistente", com({"--destino", "s3://nao-ha/update/"}), {}, "o bucket nao existe"},
      {"relogio recusado",
       com({"--destino", "s3://orvan/update/"}),
       {{"AWS_ENDPOINT_URL", adiantado.endpoint()}},
       "o servidor recusou o relogio desta maquina (RequestTimeTooSkewed)"},
      {"rede fora",
       com({"--destino", "s3://orvan/update/"}),
       {{"AWS_ENDPOINT_URL", "http://127.0.0.1:" + std::to_string(porta_fechada)}},
       "rode o mesmo comando de novo"},
      {"endpoint remoto sem https",
       com({"--destino", "s3://orvan/update/"}),
       {{"AWS_ENDPOINT_URL", "http://s3.example.com"}},
       "endereco remoto exige https"},
      {"destino que nao e s3", com({"--destino", "gs://orvan/update/"}), {}, "s3://BUCKET/PREFIXO/"},
      {"prefixo que sobe", com({"--destino", "s3://orvan/../x/"}), {}, "prefixo invalido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    auto e = rodar(c.args, s3.endpoint(), c.ambiente);
    EXPECT_NE(e.codigo, 0);
    EXPECT_NE(e.erro.find(c.esperado), std::string::npos) << e.erro;
    // The server's access key id and secret have the same value, so an error that quotes either of
    // them fails here, except in the case that sends another id.
    EXPECT_EQ(e.erro.find(teste::kChaveDoServidor), std::string::npos) << "segredo no erro: " << e.erro;
  }
  for (const auto& p : resumo(s3.pedidos())) EXPECT_EQ(p.rfind("GET ", 0), 0u) << p;
  // Exactly one signed request: a refused clock is not tried again, unlike the failing part in the
  // multipart test, since repeating it would get the same answer.
  EXPECT_EQ(resumo(adiantado.pedidos()), std::vector<std::string>{"GET /orvan/update/manifest.json"});
}

// The shared credentials file and profile, as the S3 tools keep them.
TEST_F(Bucket, CredenciaisDoPerfilNoArquivoCompartilhado) {
  teste::ServidorS3 s3(raiz / "servidor");
  gravar_arquivo(raiz / "ORVAN.exe", "jogo");
  // rodar sets HOME to raiz, which makes this the user's shared credentials file. The default
  // profile is wrong on purpose, so success can come just from choosing the other one.
  gravar_arquivo(raiz / ".aws" / "credentials",
                 "[default]\naws_access_key_id = ERRADA\naws_secret_access_key = x\n\n"
                 "[publicacao]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n");
  const std::vector<std::string> args = {
      "publicar",  "--chave",           kChaveDeTeste, "--versao", "1.0", "--jogo", (raiz / "ORVAN.exe").string(),
      "--destino", "s3://orvan/update/"};
  // The keys that rodar puts in the environment have to go, or the tool could use them and the
  // file would not be tested.
  std::map<std::string, std::optional<std::string>> sem_ambiente = {{"AWS_ACCESS_KEY_ID", std::nullopt},
                                                                    {"AWS_SECRET_ACCESS_KEY", std::nullopt}};
  auto e = rodar(args, s3.endpoint(), sem_ambiente);
  // The server's refusal of the id shows that the file was read and that, with no AWS_PROFILE, the
  // default profile was taken.
  EXPECT_NE(e.erro.find("InvalidAccessKeyId"), std::string::npos) << e.erro;
  sem_ambiente["AWS_PROFILE"] = "publicacao";
  e = rodar(args, s3.endpoint(), sem_ambiente);
  EXPECT_EQ(e.codigo, 0) << e.erro;
  // A session token goes with every request, signed with it.
  e = rodar(args, s3.endpoint(), {{"AWS_SESSION_TOKEN", "ficha-da-sessao"}});
  EXPECT_EQ(e.codigo, 0) << e.erro;
  const auto pedidos = s3.pedidos();
  ASSERT_FALSE(pedidos.empty());
  // The test has made no reads of its own, so the last recorded request is the tool's final write.
  const auto& ultimo = pedidos.back();
  EXPECT_EQ(ultimo["caminho"], "/orvan/update/versao.json");
  EXPECT_EQ(ultimo["cabecalhos"]["x-amz-security-token"], "ficha-da-sessao");
  // In AWS Signature Version 4 the authorization header lists the names of the signed headers.
  // Finding the token's name there shows that it is covered by the signature and not merely
  // attached.
  EXPECT_NE(ultimo["cabecalhos"]["authorization"].get<std::string>().find("x-amz-security-token"), std::string::npos);
}

TEST_F(Bucket, SimularSoLe) {
  teste::ServidorS3 s3(raiz / "servidor");
  // 7 MiB with parts of 5 MiB needs two parts, which is why the plan printed below says "em
  // partes".
  gravar_arquivo(raiz / "ORVAN.exe", bytes_aleatorios(7u << 20, 5));
  auto e = publicar(s3.endpoint(), "1.0", raiz / "ORVAN.exe", {"--simular", "--parte-mib", "5"});
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_TRUE(std::regex_search(e.saida, std::regex("enviaria exe/[0-9a-f]{64} \\(7.0 MiB, em partes\\)"))) << e.saida;
  for (const char* nome : {"manifest.json", "manifest.sig", "versao.json"})
    EXPECT_NE(e.saida.find(std::string("gravaria ") + nome), std::string::npos) << e.saida;
  // A dry run still asks the bucket what it holds, because the plan depends on it, so HEAD is
  // accepted along with GET.
  for (const auto& p : resumo(s3.pedidos())) EXPECT_TRUE(p.rfind("GET ", 0) == 0 || p.rfind("HEAD ", 0) == 0) << p;
}

TEST_F(Bucket, LimparSoTocaNoQueOManifestoVivoNaoNomeia) {
  teste::ServidorS3 s3(raiz / "servidor");
  gravar_arquivo(raiz / "v1" / "ORVAN.exe", "um");
  gravar_arquivo(raiz / "v2" / "ORVAN.exe", "dois");
  gravar_arquivo(raiz / "PlayOrvanOnline.exe", "launcher");
  ASSERT_EQ(publicar(s3.endpoint(), "1.0", raiz / "v1" / "ORVAN.exe").codigo, 0);
  // Read now, because the next publication replaces the manifest and nothing live will name this
  // digest any more.
  const std::string velho = manifesto_vivo(s3)->exe.sha256;
  ASSERT_EQ(
      publicar(s3.endpoint(), "2.0", raiz / "v2" / "ORVAN.exe", {"--launcher", (raiz / "PlayOrvanOnline.exe").string()})
          .codigo,
      0);
  auto m = manifesto_vivo(s3);
  ASSERT_TRUE(m);

  // Younger than the default age: nothing listed.
  auto e = rodar({"limpar", "--destino", "s3://orvan/update/"}, s3.endpoint());
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_EQ(e.saida, "");

  e = rodar({"limpar", "--destino", "s3://orvan/update/", "--dias", "0"}, s3.endpoint());
  ASSERT_EQ(e.codigo, 0) << e.erro;
  // The "2 B" is the size of the text "um". Comparing the whole output also proves that the live
  // game and launcher are not listed.
  EXPECT_EQ(e.saida, "sem uso: update/exe/" + velho + " (2 B)\n");
  // Without --apagar the command is a listing, so the object must still be there.
  EXPECT_EQ(ler(s3, "update/exe/" + velho)->status, 200);

  e = rodar({"limpar", "--destino", "s3://orvan/update/", "--dias", "0", "--apagar"}, s3.endpoint());
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_EQ(e.saida, "apagado: update/exe/" + velho + "\n");
  EXPECT_EQ(ler(s3, "update/exe/" + velho)->status, 404);
  // The age limit of 0 days would allow these to go as well; being named by the live manifest is
  // what keeps them.
  for (const auto& vivo : {m->exe.sha256, m->launcher->sha256}) EXPECT_EQ(ler(s3, "update/exe/" + vivo)->status, 200);
  EXPECT_EQ(ler(s3, "update/manifest.json")->status, 200);
}

// What a patch is made from: a live executable fetched from the bucket and
// checked against its name.
TEST_F(Bucket, ExeVivoBaixadoEConferido) {
  teste::ServidorS3 s3(raiz / "servidor");
  const std::string jogo = bytes_aleatorios(2u << 20, 7);
  gravar_arquivo(raiz / "ORVAN.exe", jogo);
  ASSERT_EQ(publicar(s3.endpoint(), "1.0", raiz / "ORVAN.exe").codigo, 0);
  const std::string sha = manifesto_vivo(s3)->exe.sha256;

  publicar::ConfiguracaoAws configuracao{
      {teste::kChaveDoServidor, teste::kChaveDoServidor, ""}, "us-east-1", s3.endpoint()};
  auto cliente = publicar::ClienteS3::criar(configuracao, teste::kBucket, std::nullopt);
  ASSERT_TRUE(cliente.ok()) << cliente.erro();
  // The client is moved into destino below, which then owns it. This plain pointer is taken first
  // so the test can still send requests, and it is valid while destino lives.
  auto* bruto = cliente->get();
  std::ostringstream saida;
  publicar::Progresso progresso(saida, false);
  publicar::DestinoS3 destino(std::move(*cliente), "update/", {}, false, progresso);
  auto baixado = destino.exe_vivo(sha, raiz / "trabalho");
  ASSERT_TRUE(baixado.ok()) << baixado.erro();
  EXPECT_TRUE(ler_arquivo(*baixado) == jogo);

  // Other bytes under that name, or no object: an error, and no file left.
  auto r = bruto->pedir(publicar::pedido_s3("PUT", "update/exe/" + sha, {}, {}, "outros bytes"));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, 200);
  // Clears the good download, which would otherwise make the folder non-empty and could hide a
  // file left by the failures.
  fs::remove_all(raiz / "trabalho");
  // The first name has an object with the wrong bytes, the second has the form of a digest but no
  // object. The folder must exist after both, since is_empty fails on a missing path.
  for (const std::string& nome : {sha, std::string(64, '0')}) {
    auto falho = destino.exe_vivo(nome, raiz / "trabalho");
    EXPECT_FALSE(falho.ok());
    EXPECT_TRUE(fs::is_empty(raiz / "trabalho"));
  }
}

// A patch of an earlier publication carried into a new manifest is judged by
// a HEAD (its size, its recorded digest), never by fetching its bytes; one
// the bucket now holds with another size is left out.
TEST_F(Bucket, RemendoLevadoAdianteConferidoPorHead) {
  teste::ServidorS3 s3(raiz / "servidor");
  const std::string jogo1 = bytes_aleatorios(300000, 1);
  std::string jogo2 = jogo1;
  // Only bytes 1000 to 1049 differ between the two games, so the patch is tiny beside the 300000
  // bytes of the full file and worth publishing.
  jogo2.replace(1000, 50, bytes_aleatorios(50, 2));
  gravar_arquivo(raiz / "v1" / "ORVAN.exe", jogo1);
  gravar_arquivo(raiz / "v2" / "ORVAN.exe", jogo2);
  gravar_arquivo(raiz / "PlayOrvanOnline.exe", bytes_aleatorios(100000, 3));
  const std::vector<std::string> com_launcher = {"--launcher", (raiz / "PlayOrvanOnline.exe").string()};
  ASSERT_EQ(publicar(s3.endpoint(), "1.0", raiz / "v1" / "ORVAN.exe").codigo, 0);
  ASSERT_EQ(publicar(s3.endpoint(), "2.0", raiz / "v2" / "ORVAN.exe").codigo, 0);
  const auto remendos = manifesto_vivo(s3)->remendos;
  ASSERT_EQ(remendos.size(), 1u);
  // Patches are stored beside the executables, under exe/ and their own digest.
  const std::string chave = "update/exe/" + remendos[0].sha256;

  // The same game with a launcher: the game's patch still leads to it.
  size_t antes = s3.pedidos().size();
  auto e = publicar(s3.endpoint(), "2.1", raiz / "v2" / "ORVAN.exe", com_launcher);
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_EQ(manifesto_vivo(s3)->remendos, remendos);
  auto pedidos = resumo(s3.pedidos(), antes);
  // One HEAD and no GET: the patch was judged by its headers alone. The counts are exact, so
  // asking twice would fail as well.
  EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "HEAD /orvan/" + chave), 1);
  EXPECT_EQ(std::count(pedidos.begin(), pedidos.end(), "GET /orvan/" + chave), 0);

  publicar::ConfiguracaoAws configuracao{
      {teste::kChaveDoServidor, teste::kChaveDoServidor, ""}, "us-east-1", s3.endpoint()};
  auto cliente = publicar::ClienteS3::criar(configuracao, teste::kBucket, std::nullopt);
  ASSERT_TRUE(cliente.ok()) << cliente.erro();
  // Puts 12 bytes in place of the patch without the recorded digest, going around the tool. The
  // manifest still gives the old size, and the next publication has to notice.
  auto r = (*cliente)->pedir(publicar::pedido_s3("PUT", chave, {}, {}, "outros bytes"));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->status, 200);
  e = publicar(s3.endpoint(), "2.2", raiz / "v2" / "ORVAN.exe", com_launcher);
  // A patch that no longer fits is not an error: the publication succeeds without it, and a
  // launcher can still take the full executable.
  ASSERT_EQ(e.codigo, 0) << e.erro;
  EXPECT_TRUE(manifesto_vivo(s3)->remendos.empty());
}

// The launcher core, built with the bucket's address on loopback and the test
// key, installs the game that orvan-publicar put in the bucket.
TEST_F(Bucket, LauncherAtualizaDoBucket) {
  // The launcher core has the bucket's address compiled in, so the server cannot take a free port
  // here. The next line stops the test if the port is another one.
  teste::ServidorS3 s3(raiz / "servidor", ORVAN_PORTA_DO_BUCKET);
  ASSERT_EQ(s3.porta(), ORVAN_PORTA_DO_BUCKET);
  // Over the 5 MiB part size, so the launcher downloads an object that was joined from two parts,
  // of 5 and 4 MiB.
  const std::string jogo = bytes_aleatorios(9u << 20, 6);
  gravar_arquivo(raiz / "ORVAN.exe", jogo);
  auto e = publicar(s3.endpoint(), "3.1", raiz / "ORVAN.exe", {"--parte-mib", "5"});
  ASSERT_EQ(e.codigo, 0) << e.erro;

  const fs::path pasta = raiz / "instalado";
  // The folder starts empty, so there is no earlier game to patch and the whole executable has to
  // come from the bucket.
  fs::create_directories(pasta);
  teste::NucleoFilho n({"--pasta-do-launcher", pasta.string()}, "orvan-nucleo-bucket");
  auto r = n.resposta(n.chamar("atualizar_jogo", {{"canal", "__CHANNEL__:1"}}), 120s);
  EXPECT_EQ(r["ok"].dump(), R"({"estado":"atualizado","versao":"3.1"})") << r.dump();
  // The state in the answer is the launcher's own word; comparing the installed file with the
  // published bytes checks the whole path from one tool to the other.
  EXPECT_TRUE(ler_arquivo(pasta / "ORVAN.exe") == jogo);
}

}  // namespace
}  // namespace orvan
