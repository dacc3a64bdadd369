// The Content-Range check of a 206 answer on arbitrary header values, against
// a reference written from the rule: visible ASCII and tabs only, longer than
// five characters, "bytes " first, then up to the first "-", trimmed of white
// space, an unsigned decimal (a leading "+" allowed) equal to the bytes held.
// The input is the header value; the offset compared is the reference's own
// number (and its neighbours), so the accepting path is reached too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "atualizacao/download_do_exe.hpp"

namespace {

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The first byte offset the value names, or nothing when the rule refuses it.
std::optional<uint64_t> inicio_de_referencia(std::string_view v) {
  for (char c : v)
    if (c != '\t' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
      return std::nullopt;
  if (v.size() <= 5 || v.substr(0, 6) != "bytes ") return std::nullopt;
  std::string_view n = v.substr(6);
  if (auto traco = n.find('-'); traco != n.npos) n = n.substr(0, traco);
  while (!n.empty() && branco(n.front())) n.remove_prefix(1);
  while (!n.empty() && branco(n.back())) n.remove_suffix(1);
  if (!n.empty() && n.front() == '+') n.remove_prefix(1);
  if (n.empty()) return std::nullopt;
  unsigned __int128 total = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return std::nullopt;
    total = total * 10 + static_cast<unsigned>(c - '0');
    if (total > UINT64_MAX) return std::nullopt;
  }
  return static_cast<uint64_t>(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string valor(reinterpret_cast<const char*>(dados), tamanho);
  using orvan::atualizacao::trecho_comeca_em;
  if (trecho_comeca_em(std::nullopt, 0)) falhar("sem Content-Range aceito");
  const auto inicio = inicio_de_referencia(valor);
  if (!inicio) {
    for (uint64_t e : {uint64_t{0}, uint64_t{1}, UINT64_MAX})
      if (trecho_comeca_em(valor, e)) falhar("valor fora da regra aceito");
    return 0;
  }
  if (!trecho_comeca_em(valor, *inicio)) falhar("valor da regra recusado");
  if (trecho_comeca_em(valor, *inicio + 1)) falhar("aceito em outro deslocamento");
  if (*inicio > 0 && trecho_comeca_em(valor, *inicio - 1)) falhar("aceito em outro deslocamento");
  return 0;
}
