/*
 * Parses JSON into a tree while tracking member names, then offers checked access to that tree.
 * Failures come back as error texts in the result, with parse exceptions turned into the same
 * form. Callers run exigir_objeto before the member lookups, because a lookup on a non-object
 * finds nothing and would report a missing field instead of the wrong type.
 */
#include "atualizacao/leitura_estrita.hpp"

#include <set>
#include <vector>

namespace orvan::atualizacao {

namespace {

std::string tipo_de(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

Resultado<Json> ler_json_estrito(std::string_view texto) {
  // One set of member names per open object; a repeated name is remembered
  // and reported after the parse (the callback cannot stop it with a text).
  std::vector<std::set<std::string>> abertos;
  std::string repetido;
  // A set is pushed at each opening brace and popped at its close, so names clash only within one
  // object: {"a":{"x":1},"b":{"x":2}} passes, {"x":1,"x":2} does not.
  auto observar = [&](int, Json::parse_event_t evento, Json& valor) {
    switch (evento) {
      case Json::parse_event_t::object_start: abertos.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!abertos.empty()) abertos.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!abertos.empty() && !abertos.back().insert(valor.get<std::string>()).second && repetido.empty())
          repetido = valor.get<std::string>();
        break;
      default: break;
    }
    return true;
  };
  try {
    // The last two arguments keep exceptions on and comments refused. A syntax error therefore
    // throws before the duplicate check and takes precedence over it.
    Json v = Json::parse(texto.begin(), texto.end(), observar, true, false);
    if (!repetido.empty()) return erro("duplicate field `" + repetido + "`");
    return v;
  } catch (const Json::exception& e) {
    return erro(std::string(e.what()));
  }
}

Feito<> exigir_objeto(const Json& valor, const char* esperado) {
  if (!valor.is_object()) return erro("invalid type: " + tipo_de(valor) + ", expected " + esperado);
  return feito;
}

Resultado<std::string> texto_obrigatorio(const Json& objeto, const char* nome) {
  auto it = objeto.find(nome);
  if (it == objeto.end()) return erro(std::string("missing field `") + nome + "`");
  if (!it->is_string()) return erro("invalid type: " + tipo_de(*it) + ", expected a string");
  return it->get<std::string>();
}

Resultado<uint64_t> inteiro_obrigatorio(const Json& objeto, const char* nome) {
  auto it = objeto.find(nome);
  if (it == objeto.end()) return erro(std::string("missing field `") + nome + "`");
  // The parser stores 5 as unsigned, -1 as signed and 5.0 as floating point, so only the first
  // passes. An integer above the 64-bit range becomes floating point and is refused too.
  if (!it->is_number_unsigned()) return erro("invalid type: " + tipo_de(*it) + ", expected u64");
  return it->get<uint64_t>();
}

bool hex_minusculo_64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace orvan::atualizacao
