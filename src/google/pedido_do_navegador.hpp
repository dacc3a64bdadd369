#pragma once
// What the browser sends to the loopback port: its request line, read in
// pieces with a cap, and the query of its target.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::google {

// The longest request line read.
inline constexpr size_t kTetoDaLinha = 8192;

// Gathers received bytes until they hold a carriage return and line feed.
class LeitorDaLinha {
 public:
  enum class Estado { Falta, Linha, Longa };

  // Appends a piece; Linha once the line is whole (at most kTetoDaLinha
  // bytes), Longa once no line that short can come any more.
  Estado acrescentar(std::string_view pedaco);
  // The bytes before the first CRLF, once Linha was answered.
  std::string_view linha() const { return std::string_view(bytes_).substr(0, fim_); }

 private:
  std::string bytes_;
  size_t fim_ = 0;
};

bool utf8_valido(std::string_view texto);

// The pairs of the browser's return that count: the last `code`, the last
// `state`, and whether any `error` key came.
struct Volta {
  std::optional<std::string> code;
  std::optional<std::string> state;
  bool erro = false;
};

// A request line "GET /target ..." with a query; nothing for any other line.
std::optional<Volta> ler_volta(std::string_view linha);

}  // namespace orvan::google
