/*
 * Checks a detached Ed25519 signature given as Base64 text, with the key given as hex, over a
 * message taken byte for byte. The signature text is first decoded as UTF-8 to find and drop white
 * space at its ends, then both texts are turned into fixed-size binary and handed to libsodium.
 * Each step that fails ends the check with false, so callers cannot tell a bad key from a bad
 * signature.
 */
#include "atualizacao/assinatura.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace orvan::atualizacao {

namespace {

// The code points with the Unicode White_Space property. U+FEFF is not among them, so a byte order
// mark is kept and then fails the Base64 decoding.
bool espaco_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 text into code points with their byte offsets; false on
// any malformed sequence.
bool decodificar(std::string_view s, std::vector<std::pair<char32_t, size_t>>& pontos) {
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    // The lead byte gives the sequence length; 0 marks a stray continuation byte or a byte from
    // 0xF8 up.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead byte's payload bits. For E2 80 89, n is 3 and the mask 0x0F: 2, then
    // 0x80, then 0x2009, a space.
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Smallest code point allowed for each length, which refuses overlong forms: C0 A0 decodes to
    // 0x20, below the 0x80 that two bytes require.
    static constexpr char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pontos.emplace_back(cp, i);
    i += n;
  }
  return true;
}

bool iniciar_sodium() {
  // sodium_init answers 1 when the library was already initialised, so only negative values are
  // failures. The static runs it once, even with several threads.
  static const bool pronto = sodium_init() >= 0;
  return pronto;
}

}  // namespace

bool aparar_espacos_unicode(std::string_view texto, std::string_view& aparado) {
  std::vector<std::pair<char32_t, size_t>> pontos;
  if (!decodificar(texto, pontos)) return false;
  size_t ini = 0, fim = pontos.size();
  while (ini < fim && espaco_unicode(pontos[ini].first)) ++ini;
  while (fim > ini && espaco_unicode(pontos[fim - 1].first)) --fim;
  // Indexes of code points become byte offsets here. For text that is empty or all white space
  // both offsets are the text's end, giving an empty view. The result points into `texto` and must
  // not outlive it.
  size_t de = ini < pontos.size() ? pontos[ini].second : texto.size();
  size_t ate = fim < pontos.size() ? pontos[fim].second : texto.size();
  aparado = texto.substr(de, ate - de);
  return true;
}

bool assinatura_confere(std::string_view chave_hex, std::string_view texto_da_assinatura, std::string_view mensagem) {
  if (!iniciar_sodium()) return false;

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> chave{};
  size_t lidos = 0;
  const char* fim_hex = nullptr;
  // With an end pointer supplied, sodium_hex2bin stops at the first non-hex character without
  // failing, so the end position and the count must be checked too.
  if (chave_hex.size() != 2 * chave.size() ||
      sodium_hex2bin(chave.data(), chave.size(), chave_hex.data(), chave_hex.size(), nullptr, &lidos, &fim_hex) != 0 ||
      lidos != chave.size() || fim_hex != chave_hex.data() + chave_hex.size())
    return false;

  std::string_view base64;
  if (!aparar_espacos_unicode(texto_da_assinatura, base64)) return false;
  // 64 bytes take exactly 88 characters in padded Base64; the decoder rejects
  // non-canonical padding bits and any character outside the alphabet.
  std::array<unsigned char, crypto_sign_BYTES + 1> assinatura{};
  size_t tamanho = 0;
  const char* fim_b64 = nullptr;
  if (sodium_base642bin(assinatura.data(), assinatura.size(), base64.data(), base64.size(), nullptr, &tamanho, &fim_b64,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      fim_b64 != base64.data() + base64.size() || tamanho != crypto_sign_BYTES)
    return false;

  // Rejects keys that are not valid points (and small-order ones) itself.
  return crypto_sign_verify_detached(assinatura.data(), reinterpret_cast<const unsigned char*>(mensagem.data()),
                                     mensagem.size(), chave.data()) == 0;
}

}  // namespace orvan::atualizacao
