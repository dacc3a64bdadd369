// Signature, manifest, hint, verified-state record and update-state forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apoio/registro_capturado.hpp"
#include "atualizacao/faixa.hpp"
#include "atualizacao/manifesto.hpp"
#include "atualizacao/verificado.hpp"
#include "chave_de_teste.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {
namespace {

namespace fs = std::filesystem;
using teste::assinar_para_teste;
using teste::chave_publica_de_teste;

// Well-formed digests, 64 lowercase hex digits each. They differ so that a mix-up between the
// game's and the launcher's shows in a comparison.
const std::string kSha(64, 'a');
const std::string kShaL(64, 'b');

// The exe block carries its own "versao" ("velha") and the launcher block has none, so a reader
// that did not take the top-level "2.0" for both would be noticed.
std::string manifesto_bom() {
  return R"({"formato":1,"versao":"2.0","exe":{"versao":"velha","nome":"ORVAN.exe","sha256":")" + kSha +
         R"(","tamanho":10},"launcher":{"nome":"l","sha256":")" + kShaL + R"(","tamanho":3}})";
}

// Signs exactly the bytes given, so a refusal comes from their content and not from the signature.
Resultado<ManifestoVerificado, ErroDoManifesto> ler_assinado(const std::string& bytes) {
  return verificar_e_ler_manifesto(chave_publica_de_teste(), assinar_para_teste(bytes), bytes);
}

// Gives "ok" for an accepted manifest, which lets one table hold accepted and refused inputs side
// by side.
std::string erro_de(const std::string& bytes) {
  auto r = ler_assinado(bytes);
  return r ? "ok" : texto_do_erro(r.erro());
}

// The accepted forms include Unicode white space in UTF-8: C2 A0 is a no-break space and E2 80 83
// an em space. White space is trimmed at the ends only; the same newline in the middle of the text
// makes the signature invalid.
TEST(Assinatura, EspacosEmVoltaValemQuebraDentroNao) {
  const std::string m = manifesto_bom();
  const std::string sig = assinar_para_teste(m);
  const std::string chave = chave_publica_de_teste();
  for (const std::string& aceito : {sig, sig + "\n", "  " + sig + " \r\n", "\xC2\xA0" + sig + "\xE2\x80\x83"})
    EXPECT_TRUE(verificar_e_ler_manifesto(chave, aceito, m).ok()) << aceito;
  const std::string quebrada = sig.substr(0, 40) + "\n" + sig.substr(40);
  const std::string sem_padding = sig.substr(0, sig.size() - 2);
  // The last two characters before the "==" padding carry one byte in 12 bits, so the low four
  // bits of the second must be zero. Turning 'A' into 'B' sets one of them and leaves the byte
  // alone; turning 'Q' into 'A' changes the byte itself. Both must be refused.
  std::string bit_trocado = sig;
  bit_trocado[85] = bit_trocado[85] == 'A' ? 'B' : 'A';  // a non-canonical last character, or another signature
  // The last entry starts with the byte FF, which is not valid UTF-8 and so must not be trimmed as
  // if it were white space.
  for (const std::string& recusado : {quebrada, sem_padding, bit_trocado, std::string(), std::string("\xFF") + sig})
    EXPECT_TRUE(std::holds_alternative<ErroDeAssinatura>(verificar_e_ler_manifesto(chave, recusado, m).erro()))
        << recusado;
}

// The signature is bound to the bytes and not to the JSON value, so a manifest has to be verified
// as received, before it is parsed or written again.
TEST(Assinatura, ChaveOuBytesDiferentesFalham) {
  const std::string m = manifesto_bom();
  const std::string sig = assinar_para_teste(m);
  // Re-serialised: same JSON, other spacing.
  const std::string reescrito = nlohmann::json::parse(m).dump(2);
  EXPECT_EQ(texto_do_erro(verificar_e_ler_manifesto(chave_publica_de_teste(), sig, reescrito).erro()),
            "assinatura do manifesto ausente ou invalida");
  // Changes one digit and keeps the length and the hex form, so the key is still well formed but
  // no longer the right one.
  std::string outra = chave_publica_de_teste();
  outra[0] = outra[0] == '0' ? '1' : '0';
  EXPECT_FALSE(verificar_e_ler_manifesto(outra, sig, m).ok());
  EXPECT_FALSE(verificar_e_ler_manifesto(std::string(64, '0'), sig, m).ok());  // the placeholder key
  // A key of the wrong length comes back as an error result like the others.
  EXPECT_FALSE(verificar_e_ler_manifesto("curta", sig, m).ok());
}

TEST(Manifesto, LeituraValidaLevaAVersaoDoTopo) {
  auto r = ler_assinado(manifesto_bom());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->versao, "2.0");
  EXPECT_EQ(r->exe.versao, "2.0");
  EXPECT_EQ(r->exe.nome, "ORVAN.exe");
  ASSERT_TRUE(r->launcher.has_value());
  EXPECT_EQ(r->launcher->versao, "2.0");
  // The manifest keeps the raw text it was read from, byte for byte.
  EXPECT_EQ(r->bytes, manifesto_bom());
}

// Checks which error wins when several apply. The format comes first: {"formato":2,"versao":"x"}
// also lacks "exe", yet the unknown format is what gets reported. Missing or mistyped members
// follow as "ilegivel", and only a manifest that reads completely is judged on its values, such as
// an empty version, an uppercase digest or a size of 0.
TEST(Manifesto, ErrosEmOrdem) {
  const std::string exe = R"("exe":{"nome":"ORVAN.exe","sha256":")" + kSha + R"(","tamanho":10})";
  // The format has to be an integer, so "1" and 1.0 are both unreadable. Text after the closing
  // brace gives that same error. An exe written as an array is accepted, in the order versao,
  // nome, sha256, tamanho.
  struct Caso {
    std::string bytes;
    std::string esperado;  // whole text, or a prefix ending in a space
  } casos[] = {
      {R"({"formato":2,"versao":"x"})", "manifesto de formato 2 desconhecido"},
      {R"({"formato":"1","versao":"1",)" + exe + "}", "manifesto sem formato legivel: "},
      {R"({"versao":"1",)" + exe + "}", "manifesto sem formato legivel: missing field `formato` "},
      {R"({"formato":1,"formato":1,"versao":"1",)" + exe + "}",
       "manifesto sem formato legivel: duplicate field `formato` "},
      {R"({"formato":1,"versao":"1",)" + exe + "} lixo", "manifesto sem formato legivel: "},
      {R"({"formato":1.0,"versao":"1",)" + exe + "}", "manifesto sem formato legivel: "},
      {R"({"formato":1,)" + exe + "}", "manifesto ilegivel: missing field `versao` "},
      {R"({"formato":1,"versao":"1","exe":{"nome":"a","sha256":")" + kSha + R"("}})",
       "manifesto ilegivel: missing field `tamanho` "},
      {R"({"formato":1,"versao":"",)" + exe + "}", "manifesto sem versao ou com exe invalido"},
      {R"({"formato":1,"versao":"1","exe":{"nome":"a","sha256":")" + std::string(64, 'A') + R"(","tamanho":1}})",
       "manifesto sem versao ou com exe invalido"},
      {R"({"formato":1,"versao":"1","exe":{"nome":"a","sha256":")" + kSha + R"(","tamanho":0}})",
       "manifesto sem versao ou com exe invalido"},
      {R"({"formato":1,"versao":"1","exe":{"nome":"","sha256":")" + kSha + R"(","tamanho":1}})",
       "manifesto sem versao ou com exe invalido"},
      {R"({"formato":1,"versao":"1","exe":["x","a",")" + kSha + R"(",1]})", "ok"},
      // A repeated member inside the launcher block costs only the self-update.
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"launcher":{"nome":"l","nome":"l","formato":2}})", "ok"},
      {R"({"launcher":{"x":{"formato":1,"formato":1}},"formato":1,"versao":"1",)" + exe + "}", "ok"},
      // The serie is an unsigned integer when present.
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":18446744073709551615})", "ok"},
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":"7"})", "manifesto ilegivel: "},
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":-1})", "manifesto ilegivel: "},
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":2.5})", "manifesto ilegivel: "},
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":null})", "manifesto ilegivel: "},
      {R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":1,"serie":2})",
       "manifesto sem formato legivel: duplicate field `serie` "},
  };
  for (const auto& c : casos) {
    const std::string obtido = erro_de(c.bytes);
    // A trailing space marks a prefix. The size check also demands that some detail follows it,
    // since the parser's own wording is not compared.
    if (c.esperado.ends_with(" "))
      EXPECT_TRUE(obtido.starts_with(c.esperado) && obtido.size() > c.esperado.size()) << c.bytes << " -> " << obtido;
    else
      EXPECT_EQ(obtido, c.esperado) << c.bytes;
  }
  // Elsewhere a repeated member still refuses the manifest.
  for (const auto& [bytes, nome] : std::initializer_list<std::pair<std::string, std::string>>{
           {R"({"formato":1,"versao":"1","versao":"1",)" + exe + "}", "versao"},
           {R"({"formato":1,"versao":"1","exe":{"nome":"a","nome":"a","sha256":")" + kSha + R"(","tamanho":1}})",
            "nome"},
           {R"({"formato":1,"versao":"1",)" + exe + R"(,"launcher":null,"launcher":null})", "launcher"},
       })
    EXPECT_NE(erro_de(bytes).find("duplicate field `" + nome + "` "), std::string::npos) << bytes;
  auto com_serie = ler_assinado(R"({"formato":1,"versao":"1",)" + exe + R"(,"serie":42})");
  ASSERT_TRUE(com_serie.ok());
  EXPECT_EQ(com_serie->serie, 42u);
  // Without the member the serie reads as 0.
  EXPECT_EQ(ler_assinado(R"({"formato":1,"versao":"1",)" + exe + "}")->serie, 0u);
  auto formato = ler_assinado(R"({"formato":2})");
  ASSERT_FALSE(formato.ok());
  // The error carries the number found, so a caller can tell a newer format from a damaged
  // manifest without searching the text.
  ASSERT_TRUE(std::holds_alternative<FormatoDesconhecido>(formato.erro()));
  EXPECT_EQ(std::get<FormatoDesconhecido>(formato.erro()).formato, 2u);
}

// A defective patch list costs the patches of this run, never the manifest;
// the list is read apart, so a repeated name inside it is its own defect.
TEST(Manifesto, RemendosDefeituososSoDesligamOsRemendos) {
  // Left without its closing brace, so that each case can append its own "remendos" member and
  // then close the object.
  const std::string inicio = R"({"formato":1,"versao":"1","exe":{"nome":"a","sha256":")" + kSha + R"(","tamanho":1})";
  // The size is passed as text, which makes it possible to write values such as -7 that the
  // unsigned field could not hold.
  auto registro_de = [](const std::string& de, const std::string& para, const std::string& sha,
                        const std::string& tamanho) {
    return R"({"de":")" + de + R"(","para":")" + para + R"(","sha256":")" + sha + R"(","tamanho":)" + tamanho + "}";
  };
  const std::string bom = registro_de(kShaL, kSha, kShaL, "7");
  teste::RegistroCapturado registro;
  // Entries are numbered from 0 in the message: in the list of a good patch followed by one whose
  // "de" equals its "para", the defect is reported for "remendo 1".
  struct Caso {
    std::string lista;
    std::string defeito;  // empty: read
  } casos[] = {
      {"[" + bom + "]", ""},
      {"[]", ""},
      {"null", ""},
      {"{}", "remendos invalidos no manifesto ("},
      {"[" + bom + ",3]", "remendos invalidos no manifesto ("},
      {"[" + registro_de(kShaL, kSha, kShaL, "0") + "]", "(remendo 0 com digest ou tamanho invalido)"},
      {"[" + bom + "," + registro_de(kSha, kSha, kShaL, "7") + "]", "(remendo 1 com digest ou tamanho invalido)"},
      {"[" + registro_de(std::string(64, 'A'), kSha, kShaL, "7") + "]", "(remendo 0 com digest"},
      {"[" + registro_de(kShaL, kSha, kShaL.substr(1), "7") + "]", "(remendo 0 com digest"},
      {"[" + registro_de(kShaL, kSha, kShaL, "-7") + "]", "remendos invalidos no manifesto ("},
      {R"([{"de":")" + kShaL + R"(","de":")" + kShaL + R"(","para":")" + kSha + R"(","sha256":")" + kShaL +
           R"(","tamanho":7}])",
       "duplicate field `de`"},
      {R"([{"para":")" + kSha + R"(","sha256":")" + kShaL + R"(","tamanho":7}])", "remendos invalidos no manifesto ("},
  };
  for (const Caso& c : casos) {
    // The capture accumulates over the cases, and several share the same defect text, so each case
    // compares counts before and after instead of absolute numbers.
    const size_t antes = registro.quantas_com("[atualizacao] remendos invalidos");
    // Without a defect there is nothing to search for, and this count is not used.
    const size_t antes_do_defeito = c.defeito.empty() ? 0 : registro.quantas_com(c.defeito);
    auto r = ler_assinado(inicio + R"(,"remendos":)" + c.lista + "}");
    ASSERT_TRUE(r.ok()) << c.lista;
    if (c.defeito.empty()) {
      // A list of one good patch gives one entry; "[]" and "null" give none, and neither counts as
      // a defect, so no line is logged.
      EXPECT_EQ(r->remendos.size(), c.lista == "[" + bom + "]" ? 1u : 0u) << c.lista;
      EXPECT_EQ(registro.quantas_com("[atualizacao] remendos invalidos"), antes) << c.lista;
    } else {
      // One bad entry discards the whole list: with a good patch followed by 3, the good one is
      // dropped too.
      EXPECT_TRUE(r->remendos.empty()) << c.lista;
      EXPECT_EQ(registro.quantas_com("[atualizacao] remendos invalidos"), antes + 1) << c.lista;
      EXPECT_EQ(registro.quantas_com(c.defeito), antes_do_defeito + 1) << c.lista;
    }
  }
  auto r = ler_assinado(inicio + R"(,"remendos":[)" + bom + "]}");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->remendos, (std::vector<Remendo>{{kShaL, kSha, kShaL, 7}}));
  // The lookup follows the direction of the patch: this one leads from kShaL to kSha, so asking
  // for the way from kSha to kShaL finds nothing.
  EXPECT_EQ(remendo_entre(r->remendos, kShaL, kSha), (Remendo{kShaL, kSha, kShaL, 7}));
  EXPECT_FALSE(remendo_entre(r->remendos, kSha, kShaL).has_value());
  // The entries repeat the patch accepted above, so their number alone is the defect: 1025, one
  // past the limit of 1024.
  std::vector<Remendo> demais(kMaximoDeRemendos + 1, Remendo{kShaL, kSha, kShaL, 7});
  EXPECT_EQ(defeito_dos_remendos(demais), "mais de 1024 remendos");
}

TEST(Manifesto, BlocoLauncherDefeituosoNaoInvalida) {
  const std::string inicio = R"({"formato":1,"versao":"1","exe":{"nome":"a","sha256":")" + kSha + R"(","tamanho":1})";
  // Lacks both the braces and "nome", so a case can leave the name out, repeat it, or add members
  // after the digest.
  const std::string resto = R"("sha256":")" + kShaL + R"(","tamanho":1)";
  const std::string linha = "[atualizacao] bloco launcher invalido no manifesto; sem autoatualizacao";
  teste::RegistroCapturado registro;  // lines logged before any capture come along
  size_t linhas = registro.quantas_com(linha);
  // A repeated member spoils the block at any depth, even inside the unknown "extra". In each case
  // the manifest itself is still accepted and only the launcher is given up.
  for (const std::string& bloco : {
           std::string(R"("texto")"),
           R"({)" + resto + "}",
           std::string(R"({"nome":"l","sha256":")" + kShaL + R"(","tamanho":0})"),
           R"({"nome":"l","nome":"l",)" + resto + "}",
           R"({"nome":"l",)" + resto + R"(,"extra":[{"a":1,"a":1}]})",
           R"({"nome":"l",)" + resto + R"(,"sha256":")" + kShaL + R"("})",
       }) {
    auto r = ler_assinado(inicio + R"(,"launcher":)" + bloco + "}");
    ASSERT_TRUE(r.ok()) << bloco;
    EXPECT_FALSE(r->launcher.has_value());
    // The increment comes before the comparison, so each block must log exactly one line more than
    // the previous one.
    EXPECT_EQ(registro.quantas_com(linha), ++linhas) << bloco;
  }
  // An absent block and an explicit null both mean that no launcher was published. That is a
  // normal manifest, so the line count checked after the loop must not have moved.
  for (const std::string& fim :
       {std::string("}"), std::string(R"(,"launcher":null})"), std::string(R"(,"launcher" : null } )")}) {
    auto r = ler_assinado(inicio + fim);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->launcher.has_value());
  }
  EXPECT_EQ(registro.quantas_com(linha), linhas);
  // The positional form, with white space around the block.
  auto r = ler_assinado(inicio + R"(, "launcher" :  ["x","l",")" + kShaL + R"(",3] })");
  ASSERT_TRUE(r.ok());
  // The "x" in the version position is replaced by the manifest's own version, "1".
  EXPECT_EQ(r->launcher, (Exe{"1", "l", kShaL, 3}));
}

// Unknown members such as "outro" are ignored, but the digest must have exactly the right length
// and case. A repeated member is refused even when both values are equal, and text that is not
// JSON gives no hint instead of an error.
TEST(Dica, SoSessentaEQuatroHexMinusculos) {
  EXPECT_EQ(ler_dica(R"({"manifesto_sha256":")" + kSha + R"(","outro":1})"), kSha);
  for (const std::string& ruim :
       {R"({"manifesto_sha256":")" + std::string(63, 'a') + "\"}",
        R"({"manifesto_sha256":")" + std::string(65, 'a') + "\"}",
        R"({"manifesto_sha256":")" + std::string(64, 'A') + "\"}", std::string("{}"), std::string("nao json"),
        R"({"manifesto_sha256":")" + kSha + R"(","manifesto_sha256":")" + kSha + "\"}", std::string("[1]")})
    EXPECT_FALSE(ler_dica(ruim).has_value()) << ruim;
}

// The verified-state record, written to and read from a folder of the test.
class Registro : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart. The folder is only cleared, not
  // created, so a test can begin without it.
  void SetUp() override {
    pasta = fs::temp_directory_path() / ("orvan-verificado-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pasta);
  }
  // Gives the owner full permission back first, since a folder without it could not be emptied.
  // The error_code overloads keep a missing folder from throwing here.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(pasta, fs::perms::owner_all, ec);
    fs::remove_all(pasta, ec);
  }
  void escrever(const std::string& texto) {
    fs::create_directories(pasta);
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test reads it. Opening truncates, so each call replaces the record of the previous case.
    std::ofstream(pasta / "verificado.json", std::ios::binary) << texto;
  }
  fs::path pasta;
};

TEST_F(Registro, GravaCompactoEmOrdemEReleIgual) {
  auto m = ler_assinado(manifesto_bom());
  ASSERT_TRUE(m.ok());
  Verificado v = montar_verificado(*m);
  EXPECT_EQ(v.manifesto_sha256, teste::sha256_hex_de_teste(manifesto_bom()));
  // A stale temporary file from an interrupted write does not get in the way.
  fs::create_directories(pasta);
  // Longer than the new record on purpose of the check: if the file were reused without
  // truncation, the tail of this text would end up in verificado.json and break the comparison
  // below.
  std::ofstream(pasta / "verificado.json.tmp") << "lixo antigo, bem mais comprido que o registro novo";
  // The subfolder does not exist yet, so writing has to create it.
  ASSERT_TRUE(gravar_verificado(pasta / "sub", v).ok());
  ASSERT_TRUE(gravar_verificado(pasta, v).ok());
  std::ifstream f(pasta / "verificado.json");
  std::string texto((std::istreambuf_iterator<char>(f)), {});
  // The comparison is on the exact text, which fixes the order of the members and the absence of
  // spaces. A serie of 0 and an empty patch list are left out altogether.
  EXPECT_EQ(texto, R"({"versao":"2.0","manifesto_sha256":")" + v.manifesto_sha256 +
                       R"(","exe":{"versao":"2.0","nome":"ORVAN.exe","sha256":")" + kSha +
                       R"(","tamanho":10},"launcher":{"versao":"2.0","nome":"l","sha256":")" + kShaL +
                       R"(","tamanho":3}})");
  EXPECT_FALSE(fs::exists(pasta / "verificado.json.tmp"));
  auto lido = ler_verificado(pasta);
  ASSERT_TRUE(lido.has_value());
  // Reading and writing again must give the same text, so nothing stored is lost on the way.
  EXPECT_EQ(serializar(*lido), texto);
  ManifestoVerificado volta = para_manifesto(*lido);
  EXPECT_EQ(volta.exe, m->exe);
  EXPECT_EQ(volta.launcher, m->launcher);
}

// The record is read more strictly than the manifest: a bad launcher block or patch list, which
// there costs only that part, here makes the whole record invalid. White space after the object is
// allowed, other text is not, and an absent launcher is as good as null.
TEST_F(Registro, ValidadeNaLeitura) {
  const std::string exe = R"("exe":{"versao":"1","nome":"a","sha256":")" + kSha + R"(","tamanho":1})";
  const std::string sha = R"("manifesto_sha256":")" + kShaL + "\"";
  struct Caso {
    std::string texto;
    bool valido;
  } casos[] = {
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"launcher":null})", true},
      {R"({"versao":"1",)" + sha + "," + exe + "}  \n", true},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"launcher":{"nome":"l","sha256":")" + kSha + R"(","tamanho":0}})",
       false},
      {R"({"versao":"1","manifesto_sha256":")" + std::string(64, 'B') + "\"," + exe + "}", false},
      {R"({"versao":"",)" + sha + "," + exe + "}", false},
      {R"({"versao":"1",)" + sha + "," + exe + "} x", false},
      {R"({"versao":"1","versao":"1",)" + sha + "," + exe + "}", false},
      {R"({"versao":"1",)" + sha + "}", false},
      {"", false},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"launcher":null,"serie":3})", true},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"launcher":null,"serie":"3"})", false},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"serie":-3})", false},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"remendos":[{"de":")" + kSha + R"(","para":")" + kShaL +
           R"(","sha256":")" + kSha + R"(","tamanho":5}]})",
       true},
      {R"({"versao":"1",)" + sha + "," + exe + R"(,"remendos":[{"de":")" + kSha + R"(","para":")" + kSha +
           R"(","sha256":")" + kSha + R"(","tamanho":5}]})",
       false},
  };
  for (const auto& c : casos) {
    escrever(c.texto);
    EXPECT_EQ(ler_verificado(pasta).has_value(), c.valido) << c.texto;
  }
  // A folder that does not exist gives no record, just as a damaged file does.
  EXPECT_FALSE(ler_verificado(pasta / "nenhuma").has_value());
}

TEST_F(Registro, PastaQueNaoSeCriaEhErro) {
  fs::create_directories(pasta);
  // A regular file stands where a parent folder is needed. Creating the folder then fails whatever
  // the user's permissions are, and the failure must come back as a result.
  std::ofstream(pasta / "arquivo") << "x";
  Verificado v{"1", kShaL, {"1", "a", kSha, 1}, std::nullopt, 0, {}};
  EXPECT_FALSE(gravar_verificado(pasta / "arquivo" / "sub", v).ok());
  // Unlike the serie and the patches, a missing launcher is written out, as null.
  EXPECT_EQ(serializar(v).find(R"("launcher":null)") != std::string::npos, true);
}

// One value has two spellings: the JSON says "jogoInstalado" and "jogo_aberto" where the log line
// says jogo_instalado and JogoAberto. Quotes inside a version must be escaped in both.
TEST(Faixa, FioELinhaDoRegistro) {
  struct Caso {
    Faixa faixa;
    std::string fio, linha;
  } casos[] = {
      {Verificando{}, R"({"estado":"verificando"})", "Verificando"},
      {Baixando{5, 10}, R"({"estado":"baixando","bytes":5,"total":10})", "Baixando { bytes: 5, total: 10 }"},
      {AtualizandoLauncher{3, 3}, R"({"estado":"atualizando_launcher","bytes":3,"total":3})",
       "AtualizandoLauncher { bytes: 3, total: 3 }"},
      {Atualizado{"1.2 \"b\""}, R"({"estado":"atualizado","versao":"1.2 \"b\""})",
       R"(Atualizado { versao: "1.2 \"b\"" })"},
      {Desatualizado{"9"}, R"({"estado":"desatualizado","versao":"9"})", R"(Desatualizado { versao: "9" })"},
      {SemVerificacao{}, R"({"estado":"sem_verificacao"})", "SemVerificacao"},
      {Falha{Motivo::JogoAberto, true}, R"({"estado":"falha","motivo":"jogo_aberto","jogoInstalado":true})",
       "Falha { motivo: JogoAberto, jogo_instalado: true }"},
      {Falha{Motivo::LauncherDesatualizado, false},
       R"({"estado":"falha","motivo":"launcher_desatualizado","jogoInstalado":false})",
       "Falha { motivo: LauncherDesatualizado, jogo_instalado: false }"},
  };
  for (const auto& c : casos) {
    // Comparing the dumped text, and not the parsed value, also fixes the order of the members,
    // with "estado" first.
    EXPECT_EQ(para_json(c.faixa).dump(), c.fio);
    EXPECT_EQ(forma_de_registro(c.faixa), c.linha);
  }
}

}  // namespace
}  // namespace orvan::atualizacao
