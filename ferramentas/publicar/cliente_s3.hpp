#pragma once
// Requests to one bucket of an S3-compatible object store, signed with
// Signature Version 4 by libcurl. The handle comes from the launcher's own
// HTTP client settings (address rule, protocols, proxy handling).
//
// libcurl 7.88 signs what it is given as it is given: the path must already be
// URI-encoded, the query already canonical (names sorted, every name with
// "="), and the payload's SHA-256 is taken from the x-amz-content-sha256
// header, which every request here carries.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"
#include "credenciais_aws.hpp"
#include "plataforma/proxy.hpp"

namespace orvan::publicar {

// s3://BUCKET/PREFIX/: the prefix is empty or ends in "/".
struct LocalS3 {
  std::string bucket;
  std::string prefixo;
};
Resultado<LocalS3> ler_local_s3(std::string_view texto);

// A key with each byte outside S3's unreserved set percent-encoded, "/" kept.
std::string codificar_chave(std::string_view chave);
// One query value, "/" encoded too.
std::string codificar_valor(std::string_view valor);

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct PedidoS3 {
  std::string metodo = "GET";  // GET, HEAD, PUT, POST, DELETE
  std::string chave;           // the object's key; empty for the bucket itself
  std::string consulta;        // canonical query, e.g. "partNumber=2&uploadId=x"
  Cabecalhos cabecalhos;
  std::string_view corpo;
  // The body's SHA-256 when the caller already has it (a whole file it
  // digested); otherwise the request computes it.
  std::string corpo_sha256;
  // GET: each piece of the body; false stops. Unset: the body is kept (bounded).
  std::function<bool(std::string_view)> ao_pedaco;
  // Bytes of the body sent so far.
  std::function<void(uint64_t)> ao_enviar;
};

// A request in one expression (designated initialisers would leave GCC 12
// warning about every member not named).
PedidoS3 pedido_s3(std::string metodo, std::string chave, std::string consulta = {}, Cabecalhos cabecalhos = {},
                   std::string_view corpo = {});

struct RespostaS3 {
  long status = 0;
  Cabecalhos cabecalhos;  // names in lower case
  std::string corpo;
  std::optional<std::string> cabecalho(std::string_view nome) const;
  // The S3 error code of an error body ("NoSuchKey"), or empty.
  std::string codigo() const;
};

class ClienteS3 {
 public:
  // estilo_caminho: endpoint/BUCKET/key; otherwise BUCKET.endpoint/key. Unset:
  // path-style for an address or localhost endpoint, virtual-hosted otherwise.
  static Resultado<std::unique_ptr<ClienteS3>> criar(const ConfiguracaoAws& configuracao, const std::string& bucket,
                                                     std::optional<bool> estilo_caminho);
  ~ClienteS3();
  ClienteS3(const ClienteS3&) = delete;
  ClienteS3& operator=(const ClienteS3&) = delete;

  // One try. A transfer that fails (network, timeout) is an error; any HTTP
  // answer is a RespostaS3.
  Resultado<RespostaS3> pedir(const PedidoS3& pedido);

  // The address of a key, as the request goes out.
  std::string endereco(const std::string& chave, const std::string& consulta = {}) const;
  const std::string& bucket() const { return bucket_; }

 private:
  ClienteS3(void* curl, ConfiguracaoAws configuracao, std::string bucket, std::string base);
  void* curl_;
  ConfiguracaoAws configuracao_;
  std::string bucket_;
  std::string base_;  // scheme://host[:port][/BUCKET] without a final "/"
  std::optional<plataforma::ProxyDoSistema> proxy_;
};

// A clear sentence for an answer that is not a success: wrong credentials,
// a missing bucket, a clock the server refuses, or the server's own words.
std::string explicar_resposta(const PedidoS3& pedido, const RespostaS3& resposta);

// The error for a transfer that failed on the network: the rerun finishes.
std::string falha_de_rede(const std::string& texto);

// Whether a failed try is worth another: network failures, 5xx, SlowDown.
bool vale_outra_tentativa(const Resultado<RespostaS3>& r);

// pedir() with up to `tentativas` tries, `pausa` (doubling) between them.
struct Tentativas {
  int vezes = 5;
  std::chrono::milliseconds pausa{1000};
  std::function<void(std::chrono::milliseconds)> esperar;  // unset: sleeps
};
Resultado<RespostaS3> pedir_com_tentativas(ClienteS3& cliente, const PedidoS3& pedido, const Tentativas& tentativas);

}  // namespace orvan::publicar
