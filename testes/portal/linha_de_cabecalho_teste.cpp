/*
 * Checks how one raw header line is classified: status line, field, end of the head, or something
 * to ignore. Each table row is read on its own by ler_linha_de_cabecalho, and the type, status,
 * name and value are compared together. A malformed code still leaves a status line, just without
 * a number, while a malformed field name turns the whole line into `outra`.
 */
#include <gtest/gtest.h>

#include <optional>

#include "portal/linha_de_cabecalho.hpp"

namespace orvan {
namespace {

using Tipo = LinhaDeCabecalho::Tipo;

// The defaults state what a row leaves out: no status, and an empty name and value. Rows for
// status lines, ends and ignored lines therefore also prove that no name or value is filled in.
struct Caso {
  std::string_view linha;
  Tipo tipo;
  std::optional<int> status = std::nullopt;
  const char* nome = "";
  const char* valor = "";
};

TEST(LinhaDeCabecalho, ClassificaCadaLinha) {
  // Codes below 100 count as malformed, so 099 gives no number while 999 does, and a tab may
  // follow the digits but not precede them. A line break at the end is optional. The last row
  // passes its length, 8, because a zero byte inside the name would otherwise cut the text after
  // the X.
  const Caso casos[] = {
      // Status lines; the code is exactly three digits after the first space.
      {"HTTP/1.1 200 OK\r\n", Tipo::status, 200},
      {"HTTP/1.1 204 No Content\r\n", Tipo::status, 204},
      {"HTTP/2 200\r\n", Tipo::status, 200},
      {"HTTP/2 200 \r\n", Tipo::status, 200},
      {"HTTP/1.0 404 Not Found\n", Tipo::status, 404},
      {"HTTP/1.1 100 Continue\r\n", Tipo::status, 100},
      {"HTTP/1.1 999\tcustom\r\n", Tipo::status, 999},
      {"HTTP/1.1 599", Tipo::status, 599},
      {"HTTP/1.1 2xx Fine\r\n", Tipo::status},
      {"HTTP/1.1 20\r\n", Tipo::status},
      {"HTTP/1.1 2000 OK\r\n", Tipo::status},
      {"HTTP/1.1 200OK\r\n", Tipo::status},
      {"HTTP/1.1 099 Low\r\n", Tipo::status},
      {"HTTP/1.1 000\r\n", Tipo::status},
      {"HTTP/1.1  200 OK\r\n", Tipo::status},
      {"HTTP/1.1 -20 OK\r\n", Tipo::status},
      {"HTTP/1.1 +20 OK\r\n", Tipo::status},
      {"HTTP/1.1\t200 OK\r\n", Tipo::status},
      {"HTTP/1.1\r\n", Tipo::status},
      {"HTTP/\r\n", Tipo::status},
      {"HTTP/1.1 \r\n", Tipo::status},
      {"http/1.1 200 OK\r\n", Tipo::outra},
      {"XHTTP/1.1 200 OK\r\n", Tipo::outra},
      // Fields: the name in lower case, the value trimmed.
      {"Content-Type: text/html\r\n", Tipo::campo, {}, "content-type", "text/html"},
      {"SET-COOKIE:orvan_conta=abc; Path=/\r\n", Tipo::campo, {}, "set-cookie", "orvan_conta=abc; Path=/"},
      {"x-Odd:  \t spaced \t \r\n", Tipo::campo, {}, "x-odd", "spaced"},
      {"Content-Length: 12\n", Tipo::campo, {}, "content-length", "12"},
      {"X-Vazio:\r\n", Tipo::campo, {}, "x-vazio", ""},
      {"X-Vazio:   \r\n", Tipo::campo, {}, "x-vazio", ""},
      {"Location: http://h:8080/a?b=c\r\n", Tipo::campo, {}, "location", "http://h:8080/a?b=c"},
      {"X-Meio: a \t b\r\n", Tipo::campo, {}, "x-meio", "a \t b"},
      {"X-Cr: a\rb\r\n", Tipo::campo, {}, "x-cr", "a\rb"},
      {"!#$%&'*+-.^_`|~09az: v", Tipo::campo, {}, "!#$%&'*+-.^_`|~09az", "v"},
      {"X-Sem-Fim: v", Tipo::campo, {}, "x-sem-fim", "v"},
      // The end of a head.
      {"\r\n", Tipo::fim},
      {"\n", Tipo::fim},
      {"", Tipo::fim},
      // Anything else is ignored.
      {"no colon here\r\n", Tipo::outra},
      {" Set-Cookie: folded\r\n", Tipo::outra},  // continues the line before
      {"\tX-Dobra: folded\r\n", Tipo::outra},
      {"  \r\n", Tipo::outra},
      {"\t\n", Tipo::outra},
      {"Set-Cookie : spaced name\r\n", Tipo::outra},
      {"Set-Cookie\t: tabbed name\r\n", Tipo::outra},
      {": no name\r\n", Tipo::outra},
      {"X(Y): bad name\r\n", Tipo::outra},
      {"X\xc3\xa9: not ASCII\r\n", Tipo::outra},
      {"\r\r\n", Tipo::outra},
      {std::string_view("X\0Y: v\r\n", 8), Tipo::outra},
  };
  for (const auto& c : casos) {
    // PrintToString shows carriage returns, tabs and zero bytes as escapes, so a failing row can
    // be recognised in the output.
    SCOPED_TRACE(testing::PrintToString(std::string(c.linha)));
    const LinhaDeCabecalho l = ler_linha_de_cabecalho(c.linha);
    EXPECT_EQ(l.tipo, c.tipo);
    EXPECT_EQ(l.status, c.status);
    EXPECT_EQ(l.nome, c.nome);
    EXPECT_EQ(l.valor, c.valor);
  }
}

}  // namespace
}  // namespace orvan
