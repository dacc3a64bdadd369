/*
 * Builds small pictures in memory and returns the encoded file as a string of bytes. One generator
 * fills an RGB buffer, three bytes per pixel and no padding between rows, and the PNG, JPEG and
 * WebP encoders each read from such a buffer. The same arguments give the same pixels on every
 * run. Failures reported by libpng and libwebp become std::runtime_error.
 */
#include "imagens_de_teste.hpp"

// clang-format off
#include <cstdio>  // jpeglib.h uses FILE without declaring it
#include <jpeglib.h>
// clang-format on

#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orvan::teste {

namespace {

// RGB pixels, row after row.
std::vector<uint8_t> pixels(int largura, int altura, bool ruido) {
  std::vector<uint8_t> p(size_t(largura) * size_t(altura) * 3);
  // The state must not start at zero, because xorshift would then stay at zero and the noise would
  // be plain black.
  uint32_t estado = 2463534242u;  // xorshift: the same noise every run
  for (int y = 0; y < altura; ++y)
    for (int x = 0; x < largura; ++x) {
      uint8_t* px = &p[(size_t(y) * size_t(largura) + size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) {
        if (ruido) {
          estado ^= estado << 13;
          estado ^= estado >> 17;
          estado ^= estado << 5;
          px[c] = uint8_t(estado);
        } else {
          // The max keeps a picture one pixel wide from dividing by zero. Sums past 255 wrap: with
          // width 8, x = 7, c = 1 and y = 2 the sum is 255 + 80 + 6 = 341, stored as 85.
          px[c] = uint8_t((x * 255 / std::max(1, largura - 1) + c * 80 + y * 3) & 0xFF);
        }
      }
    }
  return p;
}

void escrever_png(png_structp png, png_bytep dados, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(dados), n);
}

}  // namespace

std::string png_de_teste(int largura, int altura, bool ruido) {
  std::vector<uint8_t> p = pixels(largura, altura, ruido);
  std::string saida;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("libpng: sem memoria");
  // libpng reports errors by jumping back here. `p` and `saida` are constructed before this point,
  // so the jump skips no destructor and the throw cleans them up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng falhou");
  }
  png_set_write_fn(png, &saida, escrever_png, nullptr);
  png_set_IHDR(png, info, png_uint_32(largura), png_uint_32(altura), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (ruido) {
    // Noise does not compress anyway: store it, quickly.
    png_set_compression_level(png, 0);
    png_set_filter(png, 0, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  for (int y = 0; y < altura; ++y) png_write_row(png, &p[size_t(y) * size_t(largura) * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return saida;
}

std::string jpeg_de_teste(int largura, int altura) {
  std::vector<uint8_t> p = pixels(largura, altura, false);
  jpeg_compress_struct c{};
  jpeg_error_mgr erros{};
  c.err = jpeg_std_error(&erros);  // a fault here exits; never with these fixed inputs
  jpeg_create_compress(&c);
  unsigned char* memoria = nullptr;
  unsigned long tamanho = 0;
  jpeg_mem_dest(&c, &memoria, &tamanho);
  c.image_width = JDIMENSION(largura);
  c.image_height = JDIMENSION(altura);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // or the defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW linha = &p[size_t(c.next_scanline) * size_t(largura) * 3];
    jpeg_write_scanlines(&c, &linha, 1);
  }
  jpeg_finish_compress(&c);
  std::string saida(reinterpret_cast<const char*>(memoria), tamanho);
  jpeg_destroy_compress(&c);
  // jpeg_mem_dest leaves the buffer to the caller, and jpeg_destroy_compress does not release it.
  std::free(memoria);
  return saida;
}

std::string webp_de_teste(int largura, int altura) {
  std::vector<uint8_t> p = pixels(largura, altura, false);
  uint8_t* memoria = nullptr;
  size_t tamanho = WebPEncodeRGB(p.data(), largura, altura, largura * 3, 80.0f, &memoria);
  if (tamanho == 0) throw std::runtime_error("libwebp falhou");
  std::string saida(reinterpret_cast<const char*>(memoria), tamanho);
  WebPFree(memoria);
  return saida;
}

}  // namespace orvan::teste
