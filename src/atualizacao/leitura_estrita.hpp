#pragma once
// Strict reading of the update files: a repeated member anywhere or trailing
// text makes a document unreadable; members are looked up by name with
// exact types (unsigned integers only from JSON unsigned integers).
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/casco.hpp"
#include "lib/resultado.hpp"

namespace orvan::atualizacao {

// Parses the whole text; the error is the reader's text.
Resultado<Json> ler_json_estrito(std::string_view texto);

// Present members of an object by type; errors like "missing field `x`".
Resultado<std::string> texto_obrigatorio(const Json& objeto, const char* nome);
Resultado<uint64_t> inteiro_obrigatorio(const Json& objeto, const char* nome);
// Checks that `valor` is an object; `esperado` names the record in the error.
Feito<> exigir_objeto(const Json& valor, const char* esperado);

bool hex_minusculo_64(std::string_view s);

}  // namespace orvan::atualizacao
