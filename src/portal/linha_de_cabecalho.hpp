#pragma once
// One line of an HTTP answer's head, as libcurl hands it to a header
// callback (its line end included). Every HTTP client of the launcher and of
// its tools reads its head lines here; what each keeps, and when a head ends
// for it, stays with the client.
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

struct LinhaDeCabecalho {
  enum class Tipo {
    status,  // "HTTP/1.1 200 OK", "HTTP/2 204": a new head begins
    campo,   // "Name: value"
    fim,     // the empty line that ends a head
    outra,   // anything else (no colon, a folded continuation, a bad name): ignored
  };
  Tipo tipo = Tipo::outra;
  // A status line's code: three digits, 100 to 999; none when malformed.
  std::optional<int> status;
  // A field's name in lower-case ASCII, and its value without the spaces,
  // tabs and line ends around it (a view into the line read).
  std::string nome;
  std::string_view valor;
};

LinhaDeCabecalho ler_linha_de_cabecalho(std::string_view linha);

}  // namespace orvan
