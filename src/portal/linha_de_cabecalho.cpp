#include "portal/linha_de_cabecalho.hpp"

#include <algorithm>

#include "base/texto_ascii.hpp"

namespace orvan {

namespace {

constexpr bool digito(char c) { return c >= '0' && c <= '9'; }

constexpr bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The characters a field name may have (a "token").
constexpr bool caractere_de_nome(char c) {
  if (digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// "HTTP/1.1 200 OK": the code is the word after the first space, exactly
// three digits. Codes under 100 are no status: 0 is what the clients take
// for "none yet".
std::optional<int> codigo_de_status(std::string_view linha) {
  const size_t espaco = linha.find(' ');
  if (espaco == std::string_view::npos) return std::nullopt;
  const std::string_view palavra = linha.substr(espaco + 1);
  if (palavra.size() < 3 || !std::all_of(palavra.begin(), palavra.begin() + 3, digito) || palavra[0] == '0')
    return std::nullopt;
  if (palavra.size() > 3 && !branco(palavra[3])) return std::nullopt;  // "2000", "200OK"
  return (palavra[0] - '0') * 100 + (palavra[1] - '0') * 10 + (palavra[2] - '0');
}

}  // namespace

LinhaDeCabecalho ler_linha_de_cabecalho(std::string_view linha) {
  LinhaDeCabecalho l;
  std::string_view conteudo = linha;
  if (conteudo.ends_with('\n')) conteudo.remove_suffix(1);
  if (conteudo.ends_with('\r')) conteudo.remove_suffix(1);
  if (conteudo.empty()) {
    l.tipo = LinhaDeCabecalho::Tipo::fim;
    return l;
  }
  if (linha.starts_with("HTTP/")) {
    l.tipo = LinhaDeCabecalho::Tipo::status;
    l.status = codigo_de_status(linha);
    return l;
  }
  // A name must start the line and touch its colon: a line that starts with
  // a space continues the one before (an obsolete fold), and no space may
  // stand between a name and its colon. Either, read as a field, would let a
  // server slip in a field the answer does not have.
  const size_t dois_pontos = linha.find(':');
  if (dois_pontos == 0 || dois_pontos == std::string_view::npos) return l;
  const std::string_view nome = linha.substr(0, dois_pontos);
  if (!std::ranges::all_of(nome, caractere_de_nome)) return l;
  l.tipo = LinhaDeCabecalho::Tipo::campo;
  l.nome.assign(nome);
  std::ranges::transform(l.nome, l.nome.begin(), minuscula_ascii);
  l.valor = aparar_brancos(linha.substr(dois_pontos + 1));
  return l;
}

}  // namespace orvan
