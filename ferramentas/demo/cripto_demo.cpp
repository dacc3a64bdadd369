/*
 * Turns bytes from OpenSSL's generator into text, as hexadecimal or Base64. Both random functions
 * draw through aleatorio, which ends the process if the generator fails, so no caller receives the
 * zero-filled buffer.
 */
#include "cripto_demo.hpp"

#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

namespace orvan::demo {

namespace {
std::string aleatorio(size_t bytes) {
  std::string s(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), static_cast<int>(bytes)) != 1) std::abort();
  return s;
}
}  // namespace

std::string hex_aleatorio(size_t bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : aleatorio(bytes)) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

std::string base64url(const std::string& bytes) {
  static const char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string s;
  uint32_t acumulado = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acumulado = (acumulado << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      s += kAlfabeto[(acumulado >> bits) & 63];
    }
  }
  // One to five leftover bits are filled with zeros on the right: the single byte 0xFF gives "_w".
  if (bits > 0) s += kAlfabeto[(acumulado << (6 - bits)) & 63];
  return s;
}

std::string base64url_aleatorio(size_t bytes) { return base64url(aleatorio(bytes)); }

}  // namespace orvan::demo
