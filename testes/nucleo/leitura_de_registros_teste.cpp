/*
 * Feeds literal JSON texts to the record reader and checks either the filled struct or the error's
 * category, line, column and message. A record's shape comes from a function that binds member
 * names to fields, either a declarar_membros overload or a lambda passed to the call. Lines and
 * columns count from 1, and the column is that of the last character read when the fault was
 * found, so one space added to a sample can move the expected numbers. Later tests cover members
 * kept for a second reading, plain Json, tolerated repetitions, the input cap and a file that does
 * not open.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "nucleo/leitura_de_registros.hpp"

namespace orvan::leitura {
namespace {

struct Bilhete {
  std::string ticket;
};
// Found through the type of its second argument when ler_registro is called without a declaration,
// so it has to stay in the same namespace as the struct.
void declarar_membros(Membros& m, Bilhete& b) { m.obrigatorio("ticket", b.ticket); }

struct Exe {
  std::string versao;
  std::string nome;
  std::string sha256;
  uint64_t tamanho = 0;
};
// The order of these calls is a rule of its own: the positional form fills the members in this
// sequence, so ["v","n","s",1] gives versao, nome, sha256, tamanho. Moving a line would break
// those tests while the object form still passed.
void declarar_membros(Membros& m, Exe& e) {
  m.opcional("versao", e.versao);
  m.obrigatorio("nome", e.nome);
  m.obrigatorio("sha256", e.sha256);
  m.obrigatorio("tamanho", e.tamanho);
}

struct Cabeca {
  std::string versao;
  Exe exe;
  // Kept as a tree of whatever shape came in; a second call can turn it into an Exe later.
  Json launcher;
};
// The member exe is itself a record, read through the Exe overload, so faults inside it are
// reported at their place in the whole text.
void declarar_membros(Membros& m, Cabeca& c) {
  m.obrigatorio("versao", c.versao);
  m.obrigatorio("exe", c.exe);
  m.opcional("launcher", c.launcher);
}

struct Inteiros {
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  int8_t i8 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
};
// All are optional so that a sample can carry a single width and leave the others at 0.
void declarar_membros(Membros& m, Inteiros& r) {
  m.opcional("u8", r.u8);
  m.opcional("u16", r.u16);
  m.opcional("u32", r.u32);
  m.opcional("u64", r.u64);
  m.opcional("i8", r.i8);
  m.opcional("i32", r.i32);
  m.opcional("i64", r.i64);
}

struct Caso {
  const char* nome;
  std::string texto;
  Categoria categoria;
  size_t linha, coluna;
  std::string mensagem;
};

// A failed ASSERT here returns only from this helper, before erro() is asked of a good result, and
// the caller's loop goes on to the next case. SCOPED_TRACE adds the case's name to each failure.
void conferir(const Caso& c, const Resultado<Bilhete, ErroDeLeitura>& r) {
  SCOPED_TRACE(c.nome);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().nome_da_categoria(), nome_da_categoria(c.categoria));
  EXPECT_EQ(r.erro().linha, c.linha);
  EXPECT_EQ(r.erro().coluna, c.coluna);
  // An empty message in the table means that the wording is left open; category and position are
  // still checked.
  if (!c.mensagem.empty()) {
    EXPECT_EQ(r.erro().texto, c.mensagem);
  }
}

TEST(LeituraDeRegistros, FalhasDoBilheteComCategoriaLinhaEColuna) {
  // Two columns traced: in {"tick":"x"} the missing member is known only at the closing brace,
  // character 12; in the repeated case the second name ends at character 22, and the fault is
  // raised there, before its value is read. Empty input stands at column 0 because nothing was
  // read. The null byte case gives its length, 15, since a plain literal would end before that
  // byte.
  const Caso casos[] = {
      {"falta membro", R"({"tick":"x"})", Categoria::Data, 1, 12, "missing field `ticket`"},
      {"repetido", R"({"ticket":"a","ticket":"b"})", Categoria::Data, 1, 22, "duplicate field `ticket`"},
      {"repetido desconhecido", R"({"ticket":"a","x":1,"x":2})", Categoria::Data, 1, 23, "duplicate field `x`"},
      {"repetido aninhado desconhecido", R"({"ticket":"a","x":{"y":1,"y":2}})", Categoria::Data, 1, 28,
       "duplicate field `y`"},
      {"lixo depois", R"({"ticket":"a"} x)", Categoria::Syntax, 1, 16, "trailing characters"},
      {"segundo valor", R"({"ticket":"a"}{})", Categoria::Syntax, 1, 15, "trailing characters"},
      {"cortado no objeto", R"({"ticket":"a")", Categoria::Eof, 1, 13, "EOF while parsing an object"},
      {"cortado no texto", R"({"ticket":"ab)", Categoria::Eof, 1, 13, "EOF while parsing a string"},
      {"cortado no literal", R"({"ticket":tr)", Categoria::Eof, 1, 12, ""},
      {"vazio", "", Categoria::Eof, 1, 0, "EOF while parsing a value"},
      {"so espaco", " \n ", Categoria::Eof, 2, 1, "EOF while parsing a value"},
      {"literal errado", R"({"ticket":tru})", Categoria::Syntax, 1, 14, ""},
      {"sem dois pontos", R"({"ticket" "a"})", Categoria::Syntax, 1, 13, ""},
      {"byte nulo", std::string("{\"ticket\":\"a\"}\0", 15), Categoria::Syntax, 1, 15, "trailing characters"},
      {"tipo errado", R"({"ticket":5})", Categoria::Data, 1, 11, "invalid type: integer `5`, expected a string"},
      {"nulo nao e texto", R"({"ticket":null})", Categoria::Data, 1, 14, "invalid type: null, expected a string"},
      {"nao e objeto", R"("x")", Categoria::Data, 1, 3, "invalid type: string, expected an object"},
  };
  for (const Caso& c : casos) conferir(c, ler_registro<Bilhete>(c.texto));
}

TEST(LeituraDeRegistros, MensagemSimplesTemLinhaEColuna) {
  auto r = ler_registro<Bilhete>(R"({"tick":"x"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().mensagem(), "missing field `ticket` at line 1 column 12");
}

TEST(LeituraDeRegistros, MensagensNaoCitamOTextoLido) {
  // A ticket cut or broken inside its text must not reach the plain log form.
  for (std::string texto : {std::string("{\"ticket\":\"segredo\x01\"}"), std::string(R"({"ticket":["segredo"]})"),
                            std::string(R"({"ticket":"segredo"} "segredo")"), std::string(R"({"ticket":segredo})")}) {
    // The word is placed where a parser might quote it: in a string broken by a control character,
    // inside a value of the wrong type, after the end of the record and as a bare word.
    auto r = ler_registro<Bilhete>(texto);
    ASSERT_FALSE(r.ok()) << texto;
    EXPECT_EQ(r.erro().mensagem().find("segredo"), std::string::npos) << r.erro().mensagem();
  }
}

TEST(LeituraDeRegistros, InteirosEstritosPorLargura) {
  struct Linha {
    std::string texto;
    std::string falha;  // empty: accepted
  };
  // An integer outside the width is an invalid value; anything not written as an integer is an
  // invalid type. So 1.0 and 1e3 are refused for u64 though both are whole numbers, while -0 is
  // accepted. The message repeats the digits as written, even for 18446744073709551616, which fits
  // no 64-bit type.
  const Linha linhas[] = {
      {R"({"u8":255})", ""},
      {R"({"u8":256})", "invalid value: integer `256`, expected u8"},
      {R"({"u16":65535})", ""},
      {R"({"u16":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"u16":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"u32":4294967295})", ""},
      {R"({"u32":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"u64":18446744073709551615})", ""},
      {R"({"u64":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected u64"},
      {R"({"u64":1.0})", "invalid type: floating point `1.0`, expected u64"},
      {R"({"u64":1e3})", "invalid type: floating point `1e3`, expected u64"},
      {R"({"u64":"5"})", "invalid type: string, expected u64"},
      {R"({"u64":true})", "invalid type: boolean `true`, expected u64"},
      {R"({"u64":-0})", ""},
      {R"({"i8":-128})", ""},
      {R"({"i8":-129})", "invalid value: integer `-129`, expected i8"},
      {R"({"i32":-2147483648})", ""},
      {R"({"i32":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"i32":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"i64":-9223372036854775808})", ""},
      {R"({"i64":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const Linha& l : linhas) {
    auto r = ler_registro<Inteiros>(l.texto);
    if (l.falha.empty()) {
      // gtest evaluates the streamed part only when the check fails, so erro() is not called on an
      // accepted record.
      EXPECT_TRUE(r.ok()) << l.texto << ": " << r.erro().mensagem();
    } else {
      ASSERT_FALSE(r.ok()) << l.texto;
      EXPECT_EQ(r.erro().texto, l.falha) << l.texto;
      EXPECT_EQ(r.erro().categoria, Categoria::Data);
    }
  }
  // The table shows only that the limits are accepted; this reading shows that each one is stored
  // whole and in its own field.
  auto extremos = ler_registro<Inteiros>(
      R"({"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615,"i8":-128,"i32":-2147483648,"i64":-9223372036854775808})");
  ASSERT_TRUE(extremos.ok());
  EXPECT_EQ(extremos->u8, 255);
  EXPECT_EQ(extremos->u16, 65535);
  EXPECT_EQ(extremos->u32, 4294967295u);
  EXPECT_EQ(extremos->u64, 18446744073709551615ull);
  EXPECT_EQ(extremos->i8, -128);
  EXPECT_EQ(extremos->i32, INT32_MIN);
  EXPECT_EQ(extremos->i64, INT64_MIN);
}

// The defaults differ from what a zeroed field would hold, so a test can tell a member left alone
// from one that was reset. It has no declarar_membros overload; the test passes its own
// declaration.
struct Completo {
  std::string nome = "padrao";
  int32_t limite = 240;
  bool ligado = true;
  double escala = 1.5;
  std::optional<std::string> talvez = "antes";
  std::optional<uint32_t> nulo = 9;
  std::vector<Exe> exes;
  std::vector<std::string> nomes{"a"};
  Json bruto;
};

TEST(LeituraDeRegistros, DesconhecidosIgnoradosEPadroesMantidos) {
  auto declarar = [](Membros& m, Completo& c) {
    m.opcional("nome", c.nome);
    m.opcional("limite", c.limite);
    m.opcional("ligado", c.ligado);
    m.opcional("escala", c.escala);
    m.opcional("talvez", c.talvez);
    m.opcional("nulo", c.nulo);
    m.opcional("exes", c.exes);
    m.opcional("nomes", c.nomes);
    m.opcional("bruto", c.bruto);
  };
  // Neither member is declared, and the nested list, object and null must be skipped whole. With
  // no declared member in the text, each field keeps its default.
  auto vazio = ler_registro<Completo>(R"({"outro":{"x":[1,2,{"y":null}]},"mais":"z"})", declarar);
  ASSERT_TRUE(vazio.ok()) << vazio.erro().mensagem();
  EXPECT_EQ(vazio->nome, "padrao");
  EXPECT_EQ(vazio->limite, 240);
  EXPECT_TRUE(vazio->ligado);
  EXPECT_EQ(vazio->escala, 1.5);
  EXPECT_EQ(vazio->talvez, "antes");
  EXPECT_EQ(vazio->nulo, 9u);
  EXPECT_EQ(vazio->nomes, std::vector<std::string>{"a"});
  EXPECT_TRUE(vazio->bruto.is_null());

  // Each declared member is present, so each default has to give way. The list exes mixes one Exe
  // written as an object with one in positional form.
  auto cheio = ler_registro<Completo>(R"({"nome":"n","limite":-1,"ligado":false,"escala":2,"talvez":"t","nulo":null,
    "exes":[{"nome":"g","sha256":"s","tamanho":3},["v","l","t",4]],"nomes":[],"bruto":{"b":1,"a":[true]}})",
                                      declarar);
  ASSERT_TRUE(cheio.ok()) << cheio.erro().mensagem();
  EXPECT_EQ(cheio->nome, "n");
  EXPECT_EQ(cheio->limite, -1);
  EXPECT_FALSE(cheio->ligado);
  // An integer is accepted for a double, although a floating point form is refused for an integer.
  EXPECT_EQ(cheio->escala, 2.0);
  EXPECT_EQ(cheio->talvez, "t");
  // For an optional, null is a value: it clears the 9. For a plain string the same null is a type
  // fault.
  EXPECT_EQ(cheio->nulo, std::nullopt);
  ASSERT_EQ(cheio->exes.size(), 2u);
  EXPECT_EQ(cheio->exes[0].nome, "g");
  EXPECT_EQ(cheio->exes[0].tamanho, 3u);
  EXPECT_EQ(cheio->exes[1].versao, "v");  // positional form, declared order
  EXPECT_EQ(cheio->exes[1].tamanho, 4u);
  // The list read replaces the default {"a"} and is not appended to it.
  EXPECT_TRUE(cheio->nomes.empty());
  // Members keep the order of the text, b before a.
  EXPECT_EQ(cheio->bruto.dump(), R"({"b":1,"a":[true]})");
}

// The positional form needs every declared member, even versao, which an object may leave out. An
// empty list is therefore refused too.
TEST(LeituraDeRegistros, FormaPosicionalConfereOTamanho) {
  EXPECT_TRUE(ler_registro<Exe>(R"(["v","n","s",1])").ok());
  EXPECT_FALSE(ler_registro<Exe>(R"([])").ok());
  auto curta = ler_registro<Exe>(R"(["v","n","s"])");
  ASSERT_FALSE(curta.ok());
  EXPECT_EQ(curta.erro().texto, "invalid length 3, expected 4 elements");
  auto longa = ler_registro<Exe>(R"(["v","n","s",1,2])");
  ASSERT_FALSE(longa.ok());
  EXPECT_EQ(longa.erro().texto, "invalid length 5, expected 4 elements");
  // The fault is raised at the closing bracket, character 17, after the extra element was counted;
  // that is how the message can say 5.
  EXPECT_EQ(longa.erro().coluna, 17u);
}

TEST(LeituraDeRegistros, PosicaoDosErrosEmVariasLinhas) {
  const std::string tipo =
      "{\n"
      "  \"versao\": \"1\",\n"
      "  \"exe\": {\n"
      "    \"nome\": \"jogo\",\n"
      "    \"tamanho\": 1.5\n"
      "  }\n"
      "}\n";
  const std::string falta =
      "{\n"
      "  \"versao\": \"1\",\n"
      "  \"exe\": {\n"
      "    \"nome\": \"jogo\",\n"
      "    \"tamanho\": 2\n"
      "  }\n"
      "}\n";
  const std::string repetido = "{\n  \"versao\": \"1\",\n  \"exe\": {\"nome\": \"a\",\n   \"nome\": \"b\"}}";
  const std::string sintaxe = "{\n  \"versao\": \"1\",\n  \"exe\": {,\n";
  const std::string cortado = "{\n  \"versao\": \"1\",\n  \"exe\": {\n    \"nome\": \"jogo\",\n";
  const std::string lixo = "{\"versao\":\"1\",\"exe\":{\"nome\":\"a\",\"sha256\":\"b\",\"tamanho\":1}}\n\n  ]";
  struct Linha {
    const std::string& texto;
    Categoria categoria;
    size_t linha, coluna;
    std::string mensagem;
  };
  const Linha linhas[] = {
      {tipo, Categoria::Data, 5, 18, "invalid type: floating point `1.5`, expected u64"},
      {falta, Categoria::Data, 6, 3, "missing field `sha256`"},
      {repetido, Categoria::Data, 4, 9, "duplicate field `nome`"},
      {sintaxe, Categoria::Syntax, 3, 11, ""},
      {cortado, Categoria::Eof, 5, 0, "EOF while parsing an object"},
      {lixo, Categoria::Syntax, 3, 3, "trailing characters"},
  };
  for (const Linha& l : linhas) {
    auto r = ler_registro<Cabeca>(l.texto);
    ASSERT_FALSE(r.ok()) << l.texto;
    EXPECT_EQ(r.erro().categoria, l.categoria) << l.texto << r.erro().mensagem();
    EXPECT_EQ(r.erro().linha, l.linha) << l.texto << r.erro().mensagem();
    EXPECT_EQ(r.erro().coluna, l.coluna) << l.texto << r.erro().mensagem();
    if (!l.mensagem.empty()) {
      EXPECT_EQ(r.erro().texto, l.mensagem);
    }
  }
}

TEST(LeituraDeRegistros, PrimeiroErroNoTextoVence) {
  // The type fault comes before the missing member's closing brace.
  auto r = ler_registro<Exe>(R"({"tamanho":"x","nome":"n"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().texto, "invalid type: string, expected u64");
  EXPECT_EQ(r.erro().coluna, 14u);
}

TEST(LeituraDeRegistros, BlocoBrutoLidoDepoisComoRegistro) {
  auto cabeca =
      ler_registro<Cabeca>(R"({"versao":"2","exe":{"nome":"g","sha256":"s","tamanho":1},"launcher":["x","l","h",7]})");
  ASSERT_TRUE(cabeca.ok()) << cabeca.erro().mensagem();
  // The stored list goes through the same Exe declaration as text would, so "x", "l", "h" and 7
  // fill versao, nome, sha256 and tamanho.
  auto launcher = ler_registro_de_json<Exe>(cabeca->launcher);
  ASSERT_TRUE(launcher.ok()) << launcher.erro().mensagem();
  EXPECT_EQ(launcher->nome, "l");
  EXPECT_EQ(launcher->tamanho, 7u);
  // A tree that is neither an object nor a list fails as data, just as the same value does in
  // text.
  auto texto = ler_registro_de_json<Exe>(Json("um texto"));
  ASSERT_FALSE(texto.ok());
  EXPECT_EQ(texto.erro().categoria, Categoria::Data);
}

// A member named in the last argument of ler_registro is not turned into a value: its field
// receives the characters of the value as they stood in the text.
TEST(LeituraDeRegistros, MembroLidoAParteGuardaOTextoComoVeio) {
  struct ComBloco {
    int64_t a = 0;
    TextoBruto b;
  };
  auto declarar = [](Membros& m, ComBloco& r) {
    m.opcional("a", r.a);
    m.opcional("b", r.b);
  };
  // The kept text runs from the first to the last character of the value. White space around it is
  // dropped, while number forms such as -0.5e3, escapes and repeated names inside it stay
  // untouched. Members before and after it are still read or ignored as usual.
  const std::pair<std::string, std::string> casos[] = {
      {R"({"a":1,"b" : {"x":1,"x":{"y":[1,2],"y":0}} ,"c":2})", R"({"x":1,"x":{"y":[1,2],"y":0}})"},
      {R"({"b":[1,{"y":1,"y":1}],"a":1})", R"([1,{"y":1,"y":1}])"},
      {"{\"b\":\n  12 }", "12"},
      {R"({"b":-0.5e3})", "-0.5e3"},
      {R"({"b":"t\"x"})", R"("t\"x")"},
      {R"({"b":null})", "null"},
      {R"({"b":true,"a":2})", "true"},
  };
  // Naming the member here and binding it to a TextoBruto field go together; the last check of
  // this test shows the fault when the name is not given.
  const std::string_view a_parte[] = {"b"};
  for (const auto& [texto, bruto] : casos) {
    auto r = ler_registro<ComBloco>(texto, declarar, kTetoDaEntrada, a_parte);
    ASSERT_TRUE(r.ok()) << texto << ": " << r.erro().mensagem();
    EXPECT_EQ(r->b.texto, bruto) << texto;
  }
  // Names repeat freely only inside that member.
  for (const std::string texto : {R"({"b":1,"b":1})", R"({"a":{"x":1,"x":1},"b":1})", R"({"b":{},"c":{"x":1,"x":1}})"})
    EXPECT_NE(ler_registro<ComBloco>(texto, declarar, kTetoDaEntrada, a_parte).erro().texto.find("duplicate field"),
              std::string::npos)
        << texto;
  // Declared without naming it: a type fault, never a silent empty text.
  EXPECT_EQ(ler_registro<ComBloco>(R"({"b":1})", declarar).erro().texto,
            "invalid type: integer `1`, expected a member read apart");
}

TEST(LeituraDeRegistros, DeclaracaoAninhadaExplicita) {
  struct Noticia {
    std::string titulo;
  };
  struct Noticias {
    std::vector<Noticia> itens;
  };
  // Applied to each element of the list. It is handed over with the member because Noticia has no
  // overload of its own.
  auto noticia = [](Membros& m, Noticia& n) { m.obrigatorio("title", n.titulo); };
  auto r = ler_registro<Noticias>(R"({"items":[{"title":"a"},{"title":"b","x":1}]})",
                                  [&](Membros& m, Noticias& n) { m.obrigatorio("items", n.itens, noticia); });
  ASSERT_TRUE(r.ok()) << r.erro().mensagem();
  ASSERT_EQ(r->itens.size(), 2u);
  EXPECT_EQ(r->itens[1].titulo, "b");
  auto falta = ler_registro<Noticias>(R"({"items":[{"title":"a"},{}]})",
                                      [&](Membros& m, Noticias& n) { m.obrigatorio("items", n.itens, noticia); });
  ASSERT_FALSE(falta.ok());
  // Column 26 is the closing brace of the empty second element, so an absence is reported at the
  // object that lacks the member, not at the end of the text.
  EXPECT_EQ(falta.erro().mensagem(), "missing field `title` at line 1 column 26");
}

TEST(LeituraDeJson, EstritoEFielAoTexto) {
  auto ordem = ler_json(R"({"z":1,"a":[-2,3.5,"t",null,false],"m":{}})");
  ASSERT_TRUE(ordem.ok());
  // The dump equals the input character for character, which holds only if member order and the
  // kind of each number survive.
  EXPECT_EQ(ordem->dump(), R"({"z":1,"a":[-2,3.5,"t",null,false],"m":{}})");
  EXPECT_TRUE((*ordem)["z"].is_number_unsigned());
  EXPECT_TRUE((*ordem)["a"][0].is_number_integer());

  auto repetido = ler_json(R"({"a":{"b":1,"b":2}})");
  ASSERT_FALSE(repetido.ok());
  EXPECT_EQ(repetido.erro().texto, "duplicate field `b`");

  EXPECT_EQ(ler_json("[1] 2").erro().categoria, Categoria::Syntax);
  // Text that merely stops is Eof, while the closing bracket after a comma is Syntax: more input
  // could complete the first but not the second.
  EXPECT_EQ(ler_json("[1,").erro().categoria, Categoria::Eof);
  EXPECT_EQ(ler_json("[1,]").erro().categoria, Categoria::Syntax);
  // Beyond the range of a double, about 1.8e308; it must fail and not become infinity.
  EXPECT_EQ(ler_json("1e400").erro().categoria, Categoria::Syntax);

  std::string fundo(100, '[');
  fundo += std::string(100, ']');
  EXPECT_TRUE(ler_json(fundo).ok());
  // Far below the input cap, so the depth limit is what answers. The brackets are never closed,
  // yet the error is not Eof: the reading stops before it reaches the end.
  std::string fundo_demais(100000, '[');
  auto r = ler_json(fundo_demais);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().texto, "recursion limit exceeded");
}

// A repetition noted without ending the reading: the later member wins, the
// first repetition is the one reported, and every other fault still fails.
TEST(LeituraDeJson, RepetidoAnotadoSemPararALeitura) {
  struct Caso {
    const char* texto;
    const char* valor;     // null: the reading fails
    const char* repetido;  // the first repetition's message, or null
  } casos[] = {
      {R"({"a":1,"b":[{}]})", R"({"a":1,"b":[{}]})", nullptr},
      {R"({"a":1,"a":2})", R"({"a":2})", "duplicate field `a` at line 1 column 10"},
      {R"({"a":{"b":1,"b":2},"a":3})", R"({"a":3})", "duplicate field `b` at line 1 column 15"},
      {"[{\"x\":1},\n {\"x\":1,\"x\":[],\"x\":null}]", R"([{"x":1},{"x":null}])",
       "duplicate field `x` at line 2 column 11"},
      {R"({"a":1,"a":2)", nullptr, nullptr},
      {R"({"a":1,"a":2} x)", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // In the third row the repeated b is reported at column 15 although the later a replaces the
    // whole object that held it.
    auto lido = ler_json_mesmo_repetido(c.texto);
    if (!c.valor) {
      EXPECT_FALSE(lido.ok());
      // These rows still break after the repetition, so there is no value to compare.
      continue;
    }
    ASSERT_TRUE(lido.ok()) << lido.erro().mensagem();
    EXPECT_EQ(lido->valor, Json::parse(c.valor));
    EXPECT_EQ(lido->repetido ? lido->repetido->mensagem() : "", c.repetido ? c.repetido : "");
    // The same text under the plain reading: the repetition is its fault.
    auto estrito = ler_json(c.texto);
    // Where nothing repeats, both sides are empty, so the plain reading must succeed as well.
    EXPECT_EQ(estrito ? "" : estrito.erro().mensagem(), c.repetido ? c.repetido : "");
  }
}

// Past the cap the input is refused before parsing (a tree costs about a
// hundred times its text); the cap itself is accepted, and a reader may
// name a larger one.
TEST(LeituraDeRegistros, EntradaAlemDoTetoRecusadaAntesDeLer) {
  // The record takes 14 bytes and spaces fill the rest, since white space after the value is
  // accepted. If the sample changes, the 14 must change with it; the next check catches a
  // mismatch.
  const std::string cheio = R"({"ticket":"t"})" + std::string(kTetoDaEntrada - 14, ' ');
  ASSERT_EQ(cheio.size(), kTetoDaEntrada);
  EXPECT_TRUE(ler_registro<Bilhete>(cheio).ok());
  EXPECT_TRUE(ler_json(cheio).ok());

  // Past the cap even broken text is not looked at: the error is the cap's.
  for (const std::string& alem : {cheio + " ", std::string(kTetoDaEntrada + 1, '[')}) {
    auto r = ler_registro<Bilhete>(alem);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.erro().nome_da_categoria(), "Io");
    EXPECT_EQ(r.erro().mensagem(), "input longer than 1048576 bytes");
    EXPECT_EQ(r.erro().linha, 0u);
    EXPECT_EQ(ler_json(alem).erro().mensagem(), "input longer than 1048576 bytes");
  }
  // por_adl takes the place of the declaration, so that the cap after it can be given while the
  // overload is still used.
  EXPECT_TRUE(ler_registro<Bilhete>(cheio + " ", por_adl, kTetoDaEntrada + 1).ok());
  EXPECT_EQ(ler_registro<Bilhete>(R"({"ticket":"t"})", por_adl, 13).erro().mensagem(), "input longer than 13 bytes");
}

TEST(LeituraDeRegistros, ArquivoQueNaoAbreEErroDeIo) {
  // The folder in between does not exist either, so the open has to fail.
  auto r = ler_arquivo(std::filesystem::temp_directory_path() / "orvan-nao-existe" / "x.json");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.erro().categoria, Categoria::Io);
  EXPECT_EQ(r.erro().linha, 0u);
  EXPECT_EQ(r.erro().mensagem(), r.erro().texto);
}

}  // namespace
}  // namespace orvan::leitura
