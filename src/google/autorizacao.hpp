#pragma once
// The address of Google's consent page for one attempt.
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan::google {

inline constexpr std::string_view kRotaDeAutorizacao = "/o/oauth2/v2/auth";

struct PedidoDeAutorizacao {
  std::string client_id;
  std::string redirect_uri;  // "http://127.0.0.1:<port>"
  std::string estado;
  std::string desafio;
};

// `host`: Google's sign-in host (the build setting ORVAN_GOOGLE), under the
// same address rule as the portal. The eight query pairs in their order,
// form-encoded.
Resultado<std::string> endereco_de_autorizacao(std::string_view host, const PedidoDeAutorizacao& pedido);

// application/x-www-form-urlencoded: a space becomes "+", every byte but
// ASCII letters, digits and "*-._" becomes %XX.
std::string codificar_formulario(std::string_view texto);

}  // namespace orvan::google
