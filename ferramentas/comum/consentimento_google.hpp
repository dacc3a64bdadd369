#pragma once
// Checks a stand-in for Google's consent page makes: the authorisation
// address the launcher opens in the browser and the token-exchange body it
// posts to the portal. The demo's consent page and the tests' fake one both
// use them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::ferramentas {

// SHA-256 in URL-safe Base64 without padding (PKCE's S256), written apart
// from the launcher's.
std::string s256(std::string_view verificador);

// Form encoding and decoding of one query value (a space is "+" or "%20"),
// written apart from the launcher's encoder (google/autorizacao.hpp) so a
// fault there shows against these rather than being mirrored by them.
std::string codificar_formulario(std::string_view s);
std::string decodificar_formulario(std::string_view s);

// "http://127.0.0.1:<port>", the only place a code may be sent back to.
bool volta_de_loopback(const std::string& uri);

struct PedidoDeAutorizacao {
  std::string client_id, redirect_uri, state, code_challenge;  // decoded
};

struct ConferenciaDoPedido {
  PedidoDeAutorizacao pedido;
  // Everything that differs from the address the launcher writes: the
  // pairs, their order, their encoding and their values.
  std::vector<std::string> falhas;
  // A code can be issued for it: a loopback redirect, response type "code",
  // method S256, a challenge and a state.
  bool utilizavel = false;
};

// `consulta`: the address's query as it came, without the "?".
ConferenciaDoPedido conferir_pedido(std::string_view consulta);

// A code the consent page issued.
struct CodigoEmitido {
  std::string redirect_uri, code_challenge;
};

struct Troca {
  std::string code, code_verifier, redirect_uri;
};

// The token-exchange body: exactly "code", "code_verifier" and
// "redirect_uri", in that order, all strings. Otherwise nullopt and the
// reason in `falha`.
std::optional<Troca> ler_troca(const std::string& corpo, std::string* falha = nullptr);

// What is wrong in an exchange of the code `emitido`: a verifier that is
// not 43 characters or whose S256 is not the challenge, another redirect.
std::vector<std::string> conferir_troca(const Troca& troca, const CodigoEmitido& emitido);

}  // namespace orvan::ferramentas
