#pragma once
// The update client: one per update run, over one libcurl easy handle so the
// run's requests reuse the connection. Requests are made one at a time.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"
#include "plataforma/proxy.hpp"

namespace orvan::atualizacao {

// Time limits of the client. Tests shorten them.
struct Prazos {
  std::chrono::milliseconds conexao{20000};  // to establish the connection
  std::chrono::milliseconds leitura{30000};  // longest wait for the next piece of an answer
};

struct Pedido {
  std::string endereco;
  std::vector<std::pair<std::string, std::string>> cabecalhos;  // e.g. {"Range", "bytes=10-"}
  std::optional<std::chrono::milliseconds> limite_total;        // none: no overall limit
  // Ask for and undo any content coding (gzip...), so the body is the file
  // as published. Never for ranged downloads: ranges count encoded bytes.
  bool decodificar = false;
};

// The head of an answer.
struct Cabeca {
  int status = 0;
  std::string razao;                                        // standard reason phrase ("Not Found")
  std::vector<std::pair<std::string, std::string>> campos;  // names in lower case, in arrival order
  // The first field of that name (any case), if any.
  std::optional<std::string> campo(std::string_view nome) const;
  // "404 Not Found"
  std::string status_e_razao() const;
};

// Called once when the head has arrived; false stops the request without the body.
using AoCabecalho = std::function<bool(const Cabeca&)>;
// Called for each piece of the body as it arrives; false stops the request.
using AoPedaco = std::function<bool(std::string_view)>;

// A whole body held in memory (small files).
struct Colhido {
  Cabeca cabeca;
  std::string corpo;  // empty when the status is outside 200-299 (the body is not read)
};

enum class TipoDeFalha {
  sem_resposta,   // not sent, no answer, or the body was not read to the end
  passou_do_teto  // the body is longer than the cap
};
struct FalhaDaColheita {
  TipoDeFalha tipo;
  std::string texto;  // sem_resposta: the client's error text
};

class ClienteDeAtualizacao {
 public:
  // Fails with the library's text when the client cannot be built.
  static Resultado<std::unique_ptr<ClienteDeAtualizacao>> criar(Prazos prazos = {});
  ~ClienteDeAtualizacao();
  ClienteDeAtualizacao(const ClienteDeAtualizacao&) = delete;
  ClienteDeAtualizacao& operator=(const ClienteDeAtualizacao&) = delete;

  // Sends a GET and streams the answer to the callbacks. Answers the head once
  // the request ended normally or a callback stopped it; the client's error
  // text on a transport failure (before the head or while reading the body).
  Resultado<Cabeca> pedir(const Pedido& pedido, const AoCabecalho& ao_cabecalho, const AoPedaco& ao_pedaco);

  // Sends a GET and keeps the body in memory up to `teto` bytes (a body of
  // exactly `teto` bytes is accepted). A status outside 200-299 answers the
  // head with no body.
  Resultado<Colhido, FalhaDaColheita> colher(const Pedido& pedido, uint64_t teto);

 private:
  explicit ClienteDeAtualizacao(Prazos prazos, void* curl);
  Prazos prazos_;
  void* curl_;  // CURL*
  std::optional<plataforma::ProxyDoSistema> proxy_ = plataforma::proxy_do_sistema();
  std::mutex trava_;
};

// Resolves `relativo` against `base` as a relative reference (RFC 3986).
// Fails when either does not parse.
Resultado<std::string> resolver_endereco(std::string_view base, std::string_view relativo);

// Standard reason phrase of an HTTP status ("" when unknown).
std::string_view razao_padrao(int status);

}  // namespace orvan::atualizacao
