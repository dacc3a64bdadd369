#pragma once
// The settings file's writer rules for names and values.
#include <string>
#include <string_view>

namespace orvan::configuracao {

// Tab, line feed, carriage return, double quote and backslash as \t \n \r \"
// \\; any other byte below 0x20 as \u00XX (capital hex); every other byte,
// UTF-8 included, unchanged.
std::string escapar_json(std::string_view texto);

// The text as a JSON string: quotes around its escaped bytes.
std::string string_json(std::string_view texto);

// The writer's rule for a value that has no form of its own: bare when, after
// an optional minus sign, it is digits with at most one full stop and at
// least one digit (240, -1, 0.5, .5, 5.); otherwise a JSON string.
std::string valor_pela_regra(std::string_view texto);

}  // namespace orvan::configuracao
