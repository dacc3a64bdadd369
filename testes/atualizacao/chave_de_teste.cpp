/*
 * Signs and hashes bytes for tests, with a key pair read from text files under ORVAN_FONTE. The
 * files are read again on each call, so the source tree must be present when the tests run. An
 * empty key file or a secret key that does not decode whole throws, which ends the test there.
 */
#include "chave_de_teste.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "apoio/pasta_temporaria.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan::teste {

namespace {
std::string ler(const char* nome) {
  std::string t = ler_arquivo(std::string(ORVAN_FONTE) + "/testes/atualizacao/" + nome);
  while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
  if (t.empty()) throw std::runtime_error(std::string("sem ") + nome);
  return t;
}
}  // namespace

std::string chave_publica_de_teste() { return ler("chave_publica_so_para_testes.txt"); }

std::string assinar_para_teste(const std::string& bytes) {
  if (sodium_init() < 0) throw std::runtime_error("sodium");
  std::string hex = ler("chave_secreta_so_para_testes.txt");
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};
  size_t n = 0;
  // The length is checked as well, since a shorter hex text decodes without error: a full key is
  // 64 bytes, or 128 digits.
  if (sodium_hex2bin(sk.data(), sk.size(), hex.data(), hex.size(), nullptr, &n, nullptr) != 0 || n != sk.size())
    throw std::runtime_error("chave de teste ilegivel");
  std::array<unsigned char, crypto_sign_BYTES> sig{};
  crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       sk.data());
  // The macro counts the final NUL: 64 signature bytes give 88 characters plus 1, and the resize
  // below cuts back to 88.
  std::string b64(sodium_base64_ENCODED_LEN(sig.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), sig.data(), sig.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.find('\0'));
  return b64;
}

std::string sha256_hex_de_teste(const std::string& bytes) { return *sha256_dos_bytes(bytes); }

}  // namespace orvan::teste
