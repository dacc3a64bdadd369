// The reader of an HTTP answer's head lines on arbitrary bytes, checked
// against rules written apart as regular expressions: the empty line ends a
// head; a line starting "HTTP/" is a status line, with a code only when three
// digits (100 to 999) stand alone after its first space; a token, a colon and
// anything is a field, its name lower-cased and its value the rest without
// the spaces, tabs and line ends around it; anything else is ignored.
#include "portal/linha_de_cabecalho.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

namespace {

using orvan::LinhaDeCabecalho;
using Tipo = LinhaDeCabecalho::Tipo;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  if (tamanho > 512) return 0;  // std::regex recurses per character
  const std::string linha(reinterpret_cast<const char*>(dados), tamanho);
  const LinhaDeCabecalho l = orvan::ler_linha_de_cabecalho(linha);

  static const std::regex status("HTTP/[^ ]* ([1-9][0-9][0-9])([ \\t\\r\\n][\\s\\S]*)?");
  static const std::regex campo("([!#$%&'*+.^_`|~0-9A-Za-z-]+):([\\s\\S]*)");
  std::smatch m;
  if (linha.empty() || linha == "\n" || linha == "\r\n" || linha == "\r") {
    if (l.tipo != Tipo::fim) falhar("linha vazia nao termina a cabeca");
  } else if (linha.starts_with("HTTP/")) {
    if (l.tipo != Tipo::status) falhar("linha de status nao reconhecida");
    if (std::regex_match(linha, m, status)) {
      if (l.status != std::stoi(m[1].str())) falhar("codigo de status");
    } else if (l.status) {
      falhar("status de uma linha mal formada");
    }
  } else if (std::regex_match(linha, m, campo)) {
    if (l.tipo != Tipo::campo) falhar("campo nao reconhecido");
    std::string nome = m[1].str();
    for (char& c : nome)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (l.nome != nome) falhar("nome do campo");
    // The value sits inside what follows the colon, with only blanks around it.
    const std::string resto = m[2].str();
    const size_t inicio = resto.find(l.valor);
    if (inicio == std::string::npos) falhar("valor fora da linha");
    for (size_t i = 0; i < resto.size(); ++i)
      if ((i < inicio || i >= inicio + l.valor.size()) && !branco(resto[i])) falhar("valor cortado");
    if (!l.valor.empty() && (branco(l.valor.front()) || branco(l.valor.back()))) falhar("valor com brancos nas pontas");
  } else if (l.tipo != Tipo::outra) {
    falhar("linha qualquer tomada por cabecalho");
  }
  if (l.tipo != Tipo::status && l.status) falhar("status fora de uma linha de status");
  if (l.tipo != Tipo::campo && (!l.nome.empty() || !l.valor.empty())) falhar("nome ou valor fora de um campo");
  return 0;
}
