#pragma once
// Small real pictures for the news tests, encoded here with libpng, libjpeg
// and libwebp: a gradient, or noise that does not compress (for a file of a
// chosen size).
#include <string>

namespace orvan::teste {

std::string png_de_teste(int largura, int altura, bool ruido = false);
std::string jpeg_de_teste(int largura, int altura);
std::string webp_de_teste(int largura, int altura);

}  // namespace orvan::teste
