#pragma once
// The portal's HTTP client: one libcurl handle, one total time limit per
// request, the launcher's user agent, no cookie jar (the session cookie is
// carried by hand).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "portal/endereco.hpp"
#include "portal/falha_do_portal.hpp"

namespace orvan {

// A transport failure: the client's own text and its causes, outermost first.
struct ErroDoCliente {
  std::string texto;
  std::vector<std::string> causas;
};

// The error's text, then ": " and each cause in order.
std::string texto_do_erro(const ErroDoCliente& e);

// The longest reply body kept: far above any record of the portal, and a
// hostile body stops here instead of filling memory.
inline constexpr size_t kTetoDoCorpo = 1048576;

struct PedidoAoPortal {
  std::string metodo = "GET";  // "GET" or "POST"
  Url url;
  std::optional<std::string> sessao;      // value of the "orvan_conta" cookie to send
  std::optional<std::string> corpo_json;  // sent with Content-Type application/json
  size_t teto_do_corpo = kTetoDoCorpo;    // longest reply body read
};

struct RespostaDoPortal {
  uint16_t status = 0;
  std::vector<std::string> set_cookie;          // every Set-Cookie value, raw bytes, in order
  std::optional<std::string> tipo_de_conteudo;  // Content-Type
  std::string corpo;
  // The headers arrived but the body did not (cut off, time limit).
  std::optional<ErroDoCliente> falha_no_corpo;
  // The body went past this cap, or its announced length did: reading
  // stopped there (or never began) and `corpo` holds only its start.
  std::optional<size_t> passou_do_teto;
};

class ClienteDoPortal {
 public:
  ClienteDoPortal(ClienteDoPortal&&) noexcept;
  ClienteDoPortal& operator=(ClienteDoPortal&&) noexcept;
  ~ClienteDoPortal();

  // A reply once its header block has arrived, else the transport error.
  Resultado<RespostaDoPortal, ErroDoCliente> enviar(const PedidoAoPortal& pedido);

 private:
  friend Resultado<ClienteDoPortal, ErroDoCliente> montar_cliente(std::chrono::milliseconds limite);
  struct Dados;
  explicit ClienteDoPortal(std::unique_ptr<Dados> dados);
  std::unique_ptr<Dados> dados_;
};

// A client with one total time limit (connection, request, reply, body) per request.
Resultado<ClienteDoPortal, ErroDoCliente> montar_cliente(std::chrono::milliseconds limite);

}  // namespace orvan
