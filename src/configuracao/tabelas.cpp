/*
 * Parses "WxH" texts and matches screen sizes and aspect ratios against the fixed tables. Shapes
 * are compared by cross-multiplying in 64-bit integers, which avoids rounding and overflow.
 */
#include "configuracao/tabelas.hpp"

namespace orvan::configuracao {

namespace {

std::optional<uint32_t> cinco_digitos(std::string_view s) {
  // Five digits cap the value at 99999, so the accumulation cannot overflow; signs and spaces fail
  // the digit test.
  if (s.empty() || s.size() > 5) return std::nullopt;
  uint32_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

// The table's own entries always parse.
Resolucao entrada(std::string_view texto) { return *ler_resolucao(texto); }

uint64_t area(Resolucao r) { return uint64_t{r.largura} * r.altura; }

// a / b within 3 % of 1, both sides inclusive, in integers: 0.97 b <= a <= 1.03 b.
bool quase_igual(uint64_t a, uint64_t b) { return 97 * b <= 100 * a && 100 * a <= 103 * b; }

}  // namespace

std::optional<Resolucao> ler_resolucao(std::string_view texto) {
  // A second x ends up in the height part and is rejected there, so "1920x1080x60" gives nothing.
  size_t x = texto.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto largura = cinco_digitos(texto.substr(0, x));
  auto altura = cinco_digitos(texto.substr(x + 1));
  if (!largura || !altura || *largura == 0 || *altura == 0) return std::nullopt;
  return Resolucao{*largura, *altura};
}

// Tries an exact match, then the largest fitting entry of the same shape, then the largest fitting
// entry of any shape. A 2048x1152 screen has no exact entry; 1920x1080 has its shape and the
// largest area among those that fit, so it is returned.
std::string_view melhor_resolucao(uint32_t largura, uint32_t altura) {
  for (std::string_view e : kResolucoes) {
    Resolucao r = entrada(e);
    if (r.largura == largura && r.altura == altura) return e;
  }
  // Largest entry that fits the screen, first among those of the screen's
  // shape, then among all; the earlier entry wins a tie.
  auto maior_que_cabe = [&](bool mesma_forma) -> std::optional<std::string_view> {
    std::optional<std::string_view> melhor;
    uint64_t melhor_area = 0;
    for (std::string_view e : kResolucoes) {
      Resolucao r = entrada(e);
      if (r.largura > largura || r.altura > altura) continue;
      if (mesma_forma && !quase_igual(uint64_t{r.largura} * altura, uint64_t{r.altura} * largura)) continue;
      if (!melhor || area(r) > melhor_area) {
        melhor = e;
        melhor_area = area(r);
      }
    }
    return melhor;
  };
  if (auto e = maior_que_cabe(true)) return *e;
  if (auto e = maior_que_cabe(false)) return *e;
  // Nothing fits, as on a 640x480 screen, so the smallest entry by area is returned: 800x600.
  std::string_view menor = kResolucoes.front();
  for (std::string_view e : kResolucoes)
    if (area(entrada(e)) < area(entrada(menor))) menor = e;
  return menor;
}

std::array<std::vector<std::string_view>, kProporcoes.size()> grupos_de_proporcao() {
  std::array<std::vector<std::string_view>, kProporcoes.size()> grupos;
  for (std::string_view e : kResolucoes) {
    Resolucao r = entrada(e);
    if (r.largura < 1024) continue;
    for (size_t i = 0; i < kProporcoes.size(); ++i) {
      const Proporcao& p = kProporcoes[i];
      // For 1366x768 against 16:9 the products are 9 * 1366 = 12294 and 16 * 768 = 12288, well
      // within the tolerance. An entry near none of the ratios, such as 1280x1024, is left out of
      // all groups.
      if (quase_igual(uint64_t{p.denominador} * r.largura, uint64_t{p.numerador} * r.altura)) {
        grupos[i].push_back(e);
        break;
      }
    }
  }
  return grupos;
}

}  // namespace orvan::configuracao
