/*
 * Fetches one news picture from the portal and turns it into a base64 "data:" URL. The name is
 * checked before it becomes part of the request path; the reply is then tested for transport
 * error, status, size cap and cut-off body, in that order. Only a whole 2xx body within the cap is
 * encoded, with a type taken from the reply or from the name's extension.
 */
#include "portal/arte_da_noticia.hpp"

#include <sodium.h>

#include "base/texto_ascii.hpp"
#include "registro/registro.hpp"

namespace orvan {

namespace {

constexpr size_t kTetoDoNome = 90;

bool minuscula_ou_digito(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A tab or a printable ASCII byte (space included): a header value that is
// plain text.
bool texto_de_cabecalho(std::string_view s) {
  for (char c : s)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

std::string base64(std::string_view bytes) {
  // The encoded length includes a terminating zero: 3 bytes give 4 characters plus 1, so 5, and
  // the pop_back below leaves 4.
  std::string saida(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(saida.data(), saida.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  saida.pop_back();  // the terminating zero
  return saida;
}

void linha(const std::string& texto) { registrar("[noticias] " + texto); }

}  // namespace

bool nome_de_midia_aceito(std::string_view nome) {
  const size_t ponto = nome.rfind('.');
  // The last dot's index is also the length before the extension, so 1 to 90 pass; ".png" has
  // index 0 and is refused.
  if (ponto == std::string_view::npos || ponto < 1 || ponto > kTetoDoNome) return false;
  const std::string_view extensao = nome.substr(ponto + 1);
  if (extensao != "png" && extensao != "jpg" && extensao != "webp" && extensao != "jpeg") return false;
  // "a..png" gets past the extension check, since only its last dot is looked at there, and is
  // refused here.
  if (nome.find("..") != std::string_view::npos) return false;
  if (!minuscula_ou_digito(nome.front())) return false;
  for (char c : nome)
    if (!minuscula_ou_digito(c) && c != '-' && c != '.') return false;
  return true;
}

std::string tipo_da_midia(const std::optional<std::string>& tipo_de_conteudo, std::string_view nome) {
  // The type is written into the data URL, so a value with control or non-ASCII bytes is ignored
  // and the extension decides.
  if (tipo_de_conteudo && texto_de_cabecalho(*tipo_de_conteudo)) {
    std::string_view tipo = *tipo_de_conteudo;
    // "image/png; charset=x" becomes "image/png"; without a ";" find gives npos and substr keeps
    // the whole value.
    tipo = aparar_brancos(tipo.substr(0, tipo.find(';')));
    if (tipo.size() >= 6 && tipo.starts_with("image/")) return std::string(tipo);
  }
  const std::string_view extensao = nome.substr(nome.rfind('.') + 1);
  if (extensao == "webp") return "image/webp";
  if (extensao == "png") return "image/png";
  return "image/jpeg";
}

std::optional<std::string> arte_da_noticia(ClienteDoPortal& cliente, const Url& origem, std::string_view nome_dado) {
  const std::string nome(nome_dado);
  if (!nome_de_midia_aceito(nome)) {
    linha("nome de midia recusado: " + nome);
    return std::nullopt;
  }
  auto url = origem.juntar("/media/news/" + nome);
  if (!url) return std::nullopt;

  PedidoAoPortal pedido{"GET", std::move(url).valor(), std::nullopt, std::nullopt};
  // Raises the request's cap from the default 1048576 bytes to 4194304.
  pedido.teto_do_corpo = kTetoDaArte;
  auto resposta = cliente.enviar(pedido);
  if (!resposta) {
    linha("arte " + nome + ": sem resposta: " + texto_do_erro(resposta.erro()));
    return std::nullopt;
  }
  // Tested before the cap, so an oversized 404 page is logged as HTTP 404 and not as a picture too
  // large.
  if (resposta->status < 200 || resposta->status > 299) {
    linha("arte " + nome + ": HTTP " + std::to_string(resposta->status));
    return std::nullopt;
  }
  const std::string tipo = tipo_da_midia(resposta->tipo_de_conteudo, nome);
  // Past the cap, whether announced before the body or found while reading it.
  if (resposta->passou_do_teto) {
    linha("arte grande demais: " + nome);
    return std::nullopt;
  }
  if (resposta->falha_no_corpo) {
    linha("arte " + nome + ": caiu no meio: " + texto_do_erro(*resposta->falha_no_corpo));
    return std::nullopt;
  }
  return "data:" + tipo + ";base64," + base64(resposta->corpo);
}

}  // namespace orvan
