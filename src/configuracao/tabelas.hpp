#pragma once
// The option tables the settings dialog offers, and the rules that map a
// screen size onto them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvan::configuracao {

// In this order: it decides ties and the dialog's order.
inline constexpr std::array<std::string_view, 24> kResolucoes = {
    "800x600",  "1024x768",  "1152x864",  "1280x768",  "1280x800",  "1280x960",  "1280x1024", "1366x768",
    "1440x900", "1280x720",  "1600x900",  "1600x1200", "1680x1050", "1920x1200", "2560x1600", "1600x1280",
    "1910x970", "1920x1080", "2560x1440", "3840x2160", "2560x1080", "3440x1440", "3840x1080", "5120x1440"};

struct Proporcao {
  std::string_view rotulo;
  uint32_t numerador;
  uint32_t denominador;
};
inline constexpr std::array<Proporcao, 4> kProporcoes = {Proporcao{"4:3", 4, 3}, Proporcao{"16:9", 16, 9},
                                                         Proporcao{"16:10", 16, 10}, Proporcao{"21:9", 21, 9}};

inline constexpr std::array<int32_t, 4> kQuadros = {60, 120, 240, 999};  // 999: no limit
inline constexpr std::array<int32_t, 3> kModos = {0, 1, 2};
inline constexpr std::array<int32_t, 4> kPerfis = {0, 1, 2, 3};

struct Idioma {
  std::string_view codigo;
  std::string_view rotulo;  // UTF-8
};
inline constexpr std::array<Idioma, 3> kIdiomas = {Idioma{"Eng", "English"}, Idioma{"Spn", "Espa\xc3\xb1ol"},
                                                   Idioma{"Por", "Portugu\xc3\xaas Brasileiro"}};

struct Resolucao {
  uint32_t largura;
  uint32_t altura;
  bool operator==(const Resolucao&) const = default;
};

// "WxH": 1 to 5 digits each side of the first lower-case x, neither zero.
std::optional<Resolucao> ler_resolucao(std::string_view texto);

// The table entry that best fits a screen of largura x altura.
std::string_view melhor_resolucao(uint32_t largura, uint32_t altura);

// The table entries (width >= 1024) of each aspect ratio, in table order; one
// group per entry of kProporcoes.
std::array<std::vector<std::string_view>, kProporcoes.size()> grupos_de_proporcao();

}  // namespace orvan::configuracao
