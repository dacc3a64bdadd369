#pragma once
// Reply bodies as text: decoded in the charset their Content-Type names
// (UTF-8 when none), a byte-order mark taking precedence, undecodable bytes
// replaced by U+FFFD. The result is always valid UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace orvan {

// The charset parameter of a Content-Type value, lower case, without quotes.
std::optional<std::string> charset_do_tipo(std::string_view tipo_de_conteudo);

std::string decodificar_corpo(std::string_view bytes, const std::optional<std::string>& tipo_de_conteudo);

}  // namespace orvan
