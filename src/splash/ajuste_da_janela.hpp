#pragma once
// Fits the main window to its monitor's work area: the page is laid out for
// 900 x 600 and is scaled down, never up, on small screens.
#include <cstdint>
#include <optional>
#include <string>

#include "nucleo/casco.hpp"

namespace orvan::splash {

struct Alvo {
  double zoom = 1.0;
  Tamanho tamanho;
  int32_t x = 0;
  int32_t y = 0;
};

// The window's target on this work area, or nothing when it already fits
// (or the area cannot be measured).
std::optional<Alvo> calcular_alvo(const Monitor& monitor);

// "Area { x: 0, y: 0, largura: 1366, altura: 728 }"
std::string forma_de_depuracao(const Area& area);
// Shortest decimal form that reads back as the same number: 1, 1.25, 1.5.
std::string decimal_curto(double valor);

// Measures the monitor of the main window and resizes it when needed,
// writing one "[janela]" line when it changed something or failed.
void ajustar_a_area_util(Casco& casco);

}  // namespace orvan::splash
