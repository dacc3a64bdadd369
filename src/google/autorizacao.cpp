/*
 * Builds the consent URL in steps: the host passes the address check, the fixed route is joined to
 * it, and the encoded pairs follow as the query. The first step that fails ends the build with its
 * own error, so the caller gets a whole URL or a reason.
 */
#include "google/autorizacao.hpp"

#include <utility>

#include "portal/endereco.hpp"

namespace orvan::google {

std::string codificar_formulario(std::string_view texto) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string saida;
  saida.reserve(texto.size());
  for (char c : texto) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
        b == '.' || b == '_') {
      saida += c;
    } else if (b == ' ') {
      saida += '+';
    } else {
      // '/' is byte 0x2F: the high half picks '2' and the low half 'F', giving "%2F". A character
      // outside ASCII becomes one escape for each of its UTF-8 bytes.
      saida += '%';
      saida += kHex[b >> 4];
      saida += kHex[b & 0xF];
    }
  }
  return saida;
}

Resultado<std::string> endereco_de_autorizacao(std::string_view host, const PedidoDeAutorizacao& p) {
  auto origem = conferir_endereco(host);
  if (!origem) return erro(origem.erro());
  auto rota = origem->juntar(kRotaDeAutorizacao);
  if (!rota) return erro(rota.erro());
  const std::pair<std::string_view, std::string_view> pares[] = {
      {"client_id", p.client_id},
      {"redirect_uri", p.redirect_uri},
      {"response_type", "code"},
      {"scope", "openid email profile"},
      {"state", p.estado},
      {"code_challenge", p.desafio},
      {"code_challenge_method", "S256"},
      {"prompt", "select_account"},
  };
  std::string consulta;
  for (const auto& [chave, valor] : pares) {
    if (!consulta.empty()) consulta += '&';
    consulta += codificar_formulario(chave) + "=" + codificar_formulario(valor);
  }
  std::string endereco = rota->texto() + "?" + consulta;
  // What the browser gets must still be one well-formed URL.
  if (auto lida = Url::ler(endereco); !lida) return erro(lida.erro());
  return endereco;
}

}  // namespace orvan::google
