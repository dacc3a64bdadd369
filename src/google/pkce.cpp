/*
 * Draws the verifier and state of one sign-in attempt from random bytes, turns both into text, and
 * hashes the verifier's text into the challenge. A failure of the random source or the hash goes
 * back to the caller as the error, with no partial result.
 */
#include "google/pkce.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>

#include "plataforma/aleatorio.hpp"
#include "plataforma/sha256.hpp"

namespace orvan::google {

std::string base64_url(std::string_view bytes) {
  constexpr int kVariante = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length macro counts the terminating zero: 32 bytes give 44, and 43 characters remain after
  // the resize.
  std::string saida(sodium_base64_ENCODED_LEN(bytes.size(), kVariante), '\0');
  sodium_bin2base64(saida.data(), saida.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kVariante);
  saida.resize(saida.size() - 1);  // the terminating zero
  return saida;
}

Resultado<std::string> desafio_de(std::string_view verificador) {
  plataforma::Sha256 sha;
  sha.acrescentar(verificador.data(), verificador.size());
  auto resumo = sha.concluir();
  if (!resumo) return erro(resumo.erro());
  return base64_url(std::string_view(reinterpret_cast<const char*>(resumo->data()), resumo->size()));
}

Resultado<Pkce> gerar_pkce() {
  std::array<uint8_t, 32> verificador{};
  std::array<uint8_t, 16> estado{};
  if (auto a = plataforma::bytes_aleatorios(verificador.data(), verificador.size()); !a) return erro(a.erro());
  if (auto a = plataforma::bytes_aleatorios(estado.data(), estado.size()); !a) return erro(a.erro());
  Pkce p;
  p.verificador = base64_url(std::string_view(reinterpret_cast<const char*>(verificador.data()), verificador.size()));
  p.estado = base64_url(std::string_view(reinterpret_cast<const char*>(estado.data()), estado.size()));
  // Hashes the 43 characters, not the 32 raw bytes, because PKCE defines the challenge over the
  // verifier as sent.
  auto desafio = desafio_de(p.verificador);
  if (!desafio) return erro(desafio.erro());
  p.desafio = std::move(desafio).valor();
  return p;
}

}  // namespace orvan::google
