/*
 * Computes raw RGB rows in memory, compresses them with zlib and wraps the result in PNG chunks.
 * The helpers append to one string, so the order of the calls is the order of the bytes in the
 * picture.
 */
#include "figura_png.hpp"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace orvan::demo {

namespace {

// Most significant byte first, as PNG requires: 640 becomes 00 00 02 80.
void anexar_u32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (i * 8)) & 0xff);
}

// The checksum covers the type and the data but not the length. `tipo` must have four characters,
// since exactly four are read.
void anexar_bloco(std::string& png, const char* tipo, const std::string& dados) {
  anexar_u32(png, static_cast<uint32_t>(dados.size()));
  std::string corpo = std::string(tipo, 4) + dados;
  png += corpo;
  anexar_u32(png, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(corpo.data()), static_cast<uInt>(corpo.size()))));
}

struct Cor {
  double r, g, b;
};

Cor misturar(Cor a, Cor b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

std::string figura_da_noticia(int tom) {
  constexpr int kLargura = 640, kAltura = 360;
  static const Cor kCeuAlto[] = {{40, 30, 70}, {20, 60, 90}, {90, 40, 30}};
  static const Cor kCeuBaixo[] = {{230, 140, 80}, {120, 200, 210}, {240, 200, 120}};
  static const Cor kMorro[] = {{30, 40, 35}, {25, 50, 40}, {50, 35, 25}};
  // The second modulo brings negative values into range too: -1 gives 2.
  const int i = ((tom % 3) + 3) % 3;
  const double sol_x = 160 + 160 * i, sol_y = 150;

  std::string cru;
  cru.reserve(static_cast<size_t>((kLargura * 3 + 1) * kAltura));
  for (int y = 0; y < kAltura; ++y) {
    cru += '\0';  // filter: none
    for (int x = 0; x < kLargura; ++x) {
      Cor c = misturar(kCeuAlto[i], kCeuBaixo[i], static_cast<double>(y) / kAltura);
      // The disc is solid up to 40 pixels from the centre, then a halo fades into the sky by 90:
      // at 65 the two mix half and half.
      const double d = std::hypot(x - sol_x, y - sol_y);
      if (d < 40)
        c = {255, 235, 180};
      else if (d < 90)
        c = misturar({255, 220, 150}, c, (d - 40) / 50);
      const double morro1 = 260 + 30 * std::sin(x / 70.0 + i);
      const double morro2 = 300 + 20 * std::sin(x / 45.0 + 2 * i);
      // y grows downwards, so each hill fills everything below its curve. The nearer one comes
      // last to cover the farther one.
      if (y > morro1) c = misturar(kMorro[i], c, 0.25);
      if (y > morro2) c = misturar(kMorro[i], {0, 0, 0}, 0.4);
      cru += static_cast<char>(c.r);
      cru += static_cast<char>(c.g);
      cru += static_cast<char>(c.b);
    }
  }
  uLongf tamanho = compressBound(static_cast<uLong>(cru.size()));
  std::string comprimido(tamanho, '\0');
  compress2(reinterpret_cast<Bytef*>(comprimido.data()), &tamanho, reinterpret_cast<const Bytef*>(cru.data()),
            static_cast<uLong>(cru.size()), 9);
  // compressBound gave the worst case; compress2 has since stored the real length in `tamanho`.
  comprimido.resize(tamanho);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  anexar_u32(ihdr, kLargura);
  anexar_u32(ihdr, kAltura);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  anexar_bloco(png, "IHDR", ihdr);
  anexar_bloco(png, "IDAT", comprimido);
  anexar_bloco(png, "IEND", "");
  return png;
}

}  // namespace orvan::demo
