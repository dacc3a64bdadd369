/*
 * Feeds small configuration texts to the line-based reader and checks what ends up in its map of
 * section, key and text. Most tests go through ler_texto_de_configuracao, then query the map with
 * texto_de for the raw text or inteiro_de for a number with a fallback. The number conversion is
 * also tested alone through inteiro_do_texto, and the last test goes through real files. Several
 * inputs are not valid JSON on purpose: the reader is expected to take what each line offers
 * instead of rejecting the text.
 */
#include <gtest/gtest.h>

#include <climits>

#include "apoio/pasta_temporaria.hpp"
#include "configuracao/arquivo_de_configuracao.hpp"

namespace orvan::configuracao {
namespace {

using namespace std::string_literals;

TEST(LeitorDaConfiguracao, ArquivoComoOJogoEscreve) {
  // The blanks and comma after 120 and the CR before each line feed must not end up in the values.
  // The outer brace opens no section of its own, hence two sections at the end.
  const std::string texto =
      "{\r\n"
      "    \"video\": {\r\n"
      "        \"monitor\": \"\\\\\\\\.\\\\DISPLAY1\",\r\n"
      "        \"fpslimit\": 120   ,  \r\n"
      "        \"displaymode\": \"1\",\r\n"
      "        \"preset\": -1,\r\n"
      "        \"fullscreen\": true\r\n"
      "    },\r\n"
      "    \"audio\": {\r\n"
      "        \"nome\": \"a\\\"b\\tc\\u00e9\\q\",\r\n"
      "        \"sem_fim\": \"abc,\r\n"
      "        \"aspa\": \",\r\n"
      "        \"\": 5,\r\n"
      "        \"sem dois pontos\"\r\n"
      "        \"sfx\": 10,\r\n"
      "        \"sfx\": 20\r\n"
      "    }\r\n"
      "}\r\n";
  MapaDeConfiguracao m = ler_texto_de_configuracao(texto);
  EXPECT_EQ(texto_de(m, "video", "monitor"), "\\\\.\\DISPLAY1");
  EXPECT_EQ(texto_de(m, "video", "fpslimit"), "120");
  // The fallback differs from the number in the file here and in the next two checks, so a member
  // that was not found cannot pass as read.
  EXPECT_EQ(inteiro_de(m, "video", "fpslimit", 240), 120);
  EXPECT_EQ(inteiro_de(m, "video", "displaymode", 2), 1);  // quotes removed by the decoding
  EXPECT_EQ(inteiro_de(m, "video", "preset", 1), -1);
  EXPECT_EQ(texto_de(m, "video", "fullscreen"), "true");
  EXPECT_EQ(texto_de(m, "audio", "nome"), "a\"b\tc\\u00e9\\q");  // \u and unknown escapes kept
  EXPECT_EQ(texto_de(m, "audio", "sem_fim"), "");                // no closing quote
  EXPECT_EQ(texto_de(m, "audio", "aspa"), "\"");                 // a single character stays
  EXPECT_EQ(texto_de(m, "audio", "sfx"), "20");                  // the later one wins
  EXPECT_EQ(m.at("audio").size(), 4u);                           // empty key and colon-less line skipped
  EXPECT_EQ(m.size(), 2u);
}

// The first colon splits the line, so "video" becomes a key in the unnamed section and the rest of
// the line, braces included, its text. No section "video" exists, and the number asked from it is
// the fallback 240.
TEST(LeitorDaConfiguracao, ArquivoNumaLinhaNaoDaValorUtil) {
  MapaDeConfiguracao m = ler_texto_de_configuracao(R"({"video": {"fpslimit": 60}})");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(texto_de(m, "", "video"), R"({"fpslimit": 60}})");
  EXPECT_EQ(inteiro_de(m, "video", "fpslimit", 240), 240);
}

// Members before any opening land in the section with the empty name. A line ending in a brace
// without a quoted name opens that same unnamed section, which is why "b" is found beside "fora".
TEST(LeitorDaConfiguracao, SecoesSoMudamNaAbertura) {
  MapaDeConfiguracao m = ler_texto_de_configuracao(
      "\"fora\": 1\n"
      "{\n"
      "  \"video\": {\n"
      "    \"a\": 2\n"
      "  },\n"
      "  \"depois\": 3\n"
      "  sem nome {\n"
      "    \"b\": 4\n");
  EXPECT_EQ(texto_de(m, "", "fora"), "1");
  EXPECT_EQ(texto_de(m, "video", "a"), "2");
  EXPECT_EQ(texto_de(m, "video", "depois"), "3");  // a closing brace keeps the section
  EXPECT_EQ(texto_de(m, "", "b"), "4");
}

// "k2" and "k3" are found because each piece is parsed as a line of its own; they sit at bytes
// 1023 and 2046, exactly where pieces start. "k4" shows that normal reading resumes after the long
// line.
TEST(LeitorDaConfiguracao, LinhaLongaEmPedacosDe1023Bytes) {
  // 3 000 characters and a line feed: pieces of 1 023, 1 023 and 954 + LF,
  // each holding one member at its very start.
  auto pedaco = [](const std::string& membro, size_t tamanho) {
    // Pads with blanks, which the reader trims from the value. The size must not be below the
    // member's length, or the unsigned subtraction wraps.
    return membro + std::string(tamanho - membro.size(), ' ');
  };
  std::string linha = pedaco("\"k1\": 1", 1023) + pedaco("\"k2\": 2", 1023) + pedaco("\"k3\": 3", 954);
  ASSERT_EQ(linha.size(), 3000u);
  MapaDeConfiguracao m = ler_texto_de_configuracao("{\n\"s\": {\n" + linha + "\n\"k4\": 4\n}\n}\n");
  EXPECT_EQ(texto_de(m, "s", "k1"), "1");
  EXPECT_EQ(texto_de(m, "s", "k2"), "2");
  EXPECT_EQ(texto_de(m, "s", "k3"), "3");
  EXPECT_EQ(texto_de(m, "s", "k4"), "4");
}

// The s suffix keeps the literal's full length; as a plain C string it would end at the null byte
// and "c" would never reach the reader. The null cuts just its own line: "b" is lost, the next
// line is read.
TEST(LeitorDaConfiguracao, SoContaOQueVemAntesDoByteNulo) {
  MapaDeConfiguracao m = ler_texto_de_configuracao("{\n\"g\": {\n\"a\": 5\0, \"b\": 6\n\"c\": 7\n"s);
  EXPECT_EQ(texto_de(m, "g", "a"), "5");
  EXPECT_EQ(texto_de(m, "g", "b"), std::nullopt);
  EXPECT_EQ(texto_de(m, "g", "c"), "7");
}

// Digits with an optional minus are a number, clamped to 32 bits: 2147483648 is one too many and
// gives INT32_MAX. Other text, even a trailing blank, gives the fallback 42, a number that none of
// the texts spells.
TEST(LeitorDaConfiguracao, InteiroComSaturacao) {
  struct Caso {
    // nullopt stands for a member the file does not have.
    std::optional<std::string_view> texto;
    int32_t esperado;
  };
  const Caso casos[] = {
      {"120", 120},
      {"-1", -1},
      {"007", 7},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
      {std::nullopt, 42},
      {"", 42},
      {"true", 42},
      {"1.5", 42},
      {"+3", 42},
      {"-", 42},
      {"--1", 42},
      {"1 ", 42},
      {"0x10", 42},
  };
  for (const Caso& c : casos) EXPECT_EQ(inteiro_do_texto(c.texto, 42), c.esperado) << c.texto.value_or("(ausente)");
}

// Three outcomes must stay apart: a missing file is a success holding no map, an unreadable one is
// an error with a message, and a readable one is a success holding the map.
TEST(LeitorDaConfiguracao, ArquivoAusenteIlegivelELido) {
  teste::PastaTemporaria pasta;
  auto ausente = ler_arquivo_de_configuracao(pasta.caminho() / "VARK" / "OrvAN" / "config.json");
  ASSERT_TRUE(ausente.ok());
  EXPECT_FALSE(ausente->has_value());

  // A folder where the file should be exists but cannot be read as one.
  std::filesystem::create_directories(pasta.caminho() / "pasta.json");
  auto ilegivel = ler_arquivo_de_configuracao(pasta.caminho() / "pasta.json");
  ASSERT_FALSE(ilegivel.ok());
  EXPECT_FALSE(ilegivel.erro().empty());

  teste::gravar_arquivo(pasta.caminho() / "config.json", "{\n\"general\": {\n\"lang\": \"Spn\"\n}\n}\n");
  auto lido = ler_arquivo_de_configuracao(pasta.caminho() / "config.json");
  ASSERT_TRUE(lido.ok() && lido->has_value());
  // The first star opens the result, the second the optional inside it.
  EXPECT_EQ(texto_de(**lido, "general", "lang"), "Spn");
}

}  // namespace
}  // namespace orvan::configuracao
