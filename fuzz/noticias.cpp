// The news panel's readers on arbitrary bytes. The first byte picks one:
//  0: the news reply; an accepted one is JSON whose "items" array has as
//     many posts as were decoded, each with its title and date;
//  1: the server state; an accepted one is a JSON object whose "players" is
//     the decoded count (or null/absent) and whose "phaseLabel" is the phase;
//  2: a media name; the rule agrees with a regular expression written apart,
//     and an accepted name joins to the origin as /media/news/<name> exactly;
//  3: a Content-Type and a name (split at the first line feed); the media
//     type is an image type, printable, without parameters or padding.
#include "portal/noticias.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "portal/arte_da_noticia.hpp"

namespace {

using namespace orvan;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

void noticias(std::string_view texto) {
  auto r = leitura::ler_registro<RespostaNoticias>(texto);
  if (!r) return;
  auto j = leitura::ler_json(texto);
  if (!j) falhar("registro aceito sem ser JSON");
  const Json& itens = j->is_object() ? (*j)["items"] : (*j)[0];
  if (!itens.is_array() || itens.size() != r->items.size()) falhar("numero de posts");
  for (size_t i = 0; i < itens.size(); ++i) {
    const Json& p = itens[i];
    if (p.is_object() && (p["title"] != r->items[i].title || p["date"] != r->items[i].date)) falhar("titulo ou data");
  }
}

void estado(std::string_view texto) {
  auto r = leitura::ler_registro<Estado>(texto);
  if (!r) return;
  auto j = leitura::ler_json(texto);
  if (!j) falhar("estado aceito sem ser JSON");
  if (!j->is_object()) return;  // the positional form
  auto players = j->find("players");
  if (players == j->end() || players->is_null()) {
    if (r->players) falhar("players sem valor");
  } else if (!players->is_number_unsigned() || !r->players || players->get<uint64_t>() != *r->players) {
    falhar("players");
  }
  auto fase = j->find("phaseLabel");
  if ((fase == j->end() || fase->is_null()) ? r->fase.has_value() : (!r->fase || *fase != *r->fase)) falhar("fase");
  Json de_volta = para_json(*r);
  if (de_volta.size() != 2 || !de_volta.contains("players") || !de_volta.contains("fase")) falhar("json do estado");
}

void nome(std::string_view nome) {
  if (nome.size() > 256) return;
  static const std::regex regra("[a-z0-9][a-z0-9.-]{0,89}\\.(png|jpg|jpeg|webp)");
  const std::string s(nome);
  const bool esperado = std::regex_match(s, regra) && s.find("..") == std::string::npos;
  if (nome_de_midia_aceito(nome) != esperado) falhar("regra do nome");
  if (!esperado) return;
  static const Url origem = *Url::ler("http://127.0.0.1:1");
  auto url = origem.juntar("/media/news/" + s);
  if (!url || url->texto() != "http://127.0.0.1:1/media/news/" + s) falhar("nome saiu da rota");
  const std::string tipo = tipo_da_midia(std::nullopt, nome);
  if (tipo != "image/png" && tipo != "image/jpeg" && tipo != "image/webp") falhar("tipo pela extensao");
}

void tipo(std::string_view dados) {
  const size_t quebra = dados.find('\n');
  const std::string cabecalho(dados.substr(0, quebra));
  const std::string_view nome = quebra == std::string_view::npos ? std::string_view() : dados.substr(quebra + 1);
  const std::string t = tipo_da_midia(cabecalho, nome);
  if (!t.starts_with("image/") || t.size() < 6) falhar("nao e imagem");
  if (t.find(';') != std::string::npos) falhar("parametro no tipo");
  for (char c : t)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) falhar("byte fora do texto");
  if (t.back() == ' ' || t.back() == '\t') falhar("espaco no fim");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  if (tamanho == 0) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  switch (dados[0] % 4) {
    case 0:
      noticias(resto);
      break;
    case 1:
      estado(resto);
      break;
    case 2:
      nome(resto);
      break;
    default:
      tipo(resto);
  }
  return 0;
}
