/*
 * Shrinks the main window and its zoom when the monitor's work area is too small for the 900 by
 * 600 page. It measures the window's own monitor or else the primary one, and calcular_alvo
 * derives zoom, size and position from it. These are applied in that order, and a failed step
 * stops the ones after it. No target, or a window already at the target size, means nothing is
 * changed.
 */
#include "splash/ajuste_da_janela.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "registro/registro.hpp"

namespace orvan::splash {

namespace {

constexpr double kLarguraDaPagina = 900.0;
constexpr double kAlturaDaPagina = 600.0;
constexpr double kZoomMinimo = 0.75;

uint32_t pixels(double logico) {
  // The small subtraction keeps floating-point noise from adding a pixel: 675.0000000001 gives
  // 675, not 676.
  double v = std::ceil(logico - 0.000001);
  // Written as a negation so that NaN also ends up as 1.
  if (!(v >= 1.0)) return 1;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// The area's origin plus half the room left, or the origin when the window is
// larger; an overflow of the signed range gives its maximum.
int32_t centrar(int32_t origem, uint32_t espaco, uint32_t tamanho) {
  int64_t folga = tamanho <= espaco ? (static_cast<int64_t>(espaco) - tamanho) / 2 : 0;
  int64_t v = static_cast<int64_t>(origem) + folga;
  return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

std::string tres_decimais(double valor) {
  char buf[64];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, 3);
  return ec == std::errc() ? std::string(buf, fim) : std::string("?");
}

}  // namespace

std::string forma_de_depuracao(const Area& a) {
  return "Area { x: " + std::to_string(a.x) + ", y: " + std::to_string(a.y) +
         ", largura: " + std::to_string(a.largura) + ", altura: " + std::to_string(a.altura) + " }";
}

std::string decimal_curto(double valor) {
  // Fixed notation, locale-free: the GTK shell sets the user's locale, which
  // may use a decimal comma.
  char buf[512];
  // Without a precision, to_chars writes the fewest digits that read back as the same double, so
  // 1.25 gives "1.25".
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, fim) : std::string("?");
}

std::optional<Alvo> calcular_alvo(const Monitor& monitor) {
  const Area& a = monitor.area;
  const double escala = monitor.escala;
  // The negated comparison refuses a NaN scale along with zero and negative ones; both sizes and
  // the scale are divisors or bounds below.
  if (a.largura == 0 || a.altura == 0 || !(escala > 0.0)) return std::nullopt;
  // The tighter side decides. An 800 by 500 area at scale 1 gives min(0.889, 0.833), so the window
  // becomes 750 by 500, placed 25 pixels in from the left edge.
  double zoom = std::min(a.largura / (kLarguraDaPagina * escala), a.altura / (kAlturaDaPagina * escala));
  if (zoom >= 1.0) return std::nullopt;
  // Below this floor the window no longer fits: a 600 by 400 area still gets 675 by 450, and
  // centrar then puts it at the area's origin.
  zoom = std::max(zoom, kZoomMinimo);
  Alvo alvo;
  alvo.zoom = zoom;
  alvo.tamanho = {pixels(kLarguraDaPagina * escala * zoom), pixels(kAlturaDaPagina * escala * zoom)};
  alvo.x = centrar(a.x, a.largura, alvo.tamanho.largura);
  alvo.y = centrar(a.y, a.altura, alvo.tamanho.altura);
  return alvo;
}

void ajustar_a_area_util(Casco& casco) {
  constexpr std::string_view kMain = "main";
  if (!casco.existe(kMain)) return;
  std::optional<Monitor> monitor;
  // A failed query and an answer without a monitor are treated alike: both fall through to the
  // primary monitor.
  if (auto m = casco.monitor_da_janela(kMain); m && *m) monitor = **m;
  if (!monitor) {
    if (auto m = casco.monitor_principal(); m && *m) monitor = **m;
  }
  if (!monitor) {
    registrar("[janela] sem monitor para medir a area util");
    return;
  }
  auto alvo = calcular_alvo(*monitor);
  if (!alvo) return;
  // The same target reached before: the fit has been done already.
  if (auto atual = casco.tamanho_interno(kMain);
      atual && atual->largura == alvo->tamanho.largura && atual->altura == alvo->tamanho.altura)
    return;

  Feito<> r = casco.definir_zoom(kMain, alvo->zoom);
  // r carries the first error through the remaining steps, so the log line below names the step
  // result that stopped the fit. Steps already applied are not undone.
  if (r) r = casco.definir_tamanho(kMain, alvo->tamanho);
  if (r) r = casco.mover(kMain, alvo->x, alvo->y);
  if (!r) {
    registrar("[janela] nao encolhi a janela para a area util: " + r.erro());
    return;
  }
  registrar("[janela] area util " + forma_de_depuracao(monitor->area) + " a " + decimal_curto(monitor->escala) +
            "x: zoom " + tres_decimais(alvo->zoom));
}

}  // namespace orvan::splash
