#pragma once
// A fake update folder for tests: a real HTTP server on 127.0.0.1 that serves
// the files of a folder, answers "Range: bytes=N-" with 206, and can be told
// to misbehave on the next requests. It counts the body bytes it sends.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvan::teste {

struct FalhaDoServidor {
  enum class Tipo {
    cortar,          // sends `bytes` of the body, then closes the connection
    ignorar_range,   // answers 200 with the whole file
    content_range,   // answers 206 from the asked offset with this Content-Range (none: no header)
    status,          // answers `status` with a short text body
    a_mais,          // the body carries one byte more than the file (and says so)
    parar,           // sends `bytes` of the body, then waits until soltar() or the end
    prometer_a_mais  // announces one byte more than it sends, then closes the connection
  };
  Tipo tipo;
  uint64_t bytes = 0;
  std::optional<std::string> content_range;
  int status = 404;

  static FalhaDoServidor cortar_apos(uint64_t n) { return {Tipo::cortar, n, {}, 0}; }
  static FalhaDoServidor ignorar_range() { return {Tipo::ignorar_range, 0, {}, 0}; }
  static FalhaDoServidor trecho(std::optional<std::string> valor) { return {Tipo::content_range, 0, valor, 0}; }
  static FalhaDoServidor com_status(int s) { return {Tipo::status, 0, {}, s}; }
  static FalhaDoServidor um_byte_a_mais() { return {Tipo::a_mais, 0, {}, 0}; }
  static FalhaDoServidor parar_apos(uint64_t n) { return {Tipo::parar, n, {}, 0}; }
  static FalhaDoServidor prometer_a_mais() { return {Tipo::prometer_a_mais, 0, {}, 0}; }
};

struct PedidoVisto {
  std::string caminho;                      // "/exe/..."
  std::optional<std::string> range;         // the Range header, if any
  std::string agente;                       // the User-Agent header
  std::optional<std::string> codificacoes;  // the Accept-Encoding header, if any
};

class ServidorDeAtualizacao {
 public:
  // Serves `pasta` at the root of http://127.0.0.1:<port>/.
  explicit ServidorDeAtualizacao(std::filesystem::path pasta);
  // The same on a fixed port (for launcher builds whose update address is fixed).
  ServidorDeAtualizacao(std::filesystem::path pasta, int porta_fixa);
  // The same over https, with this certificate and key (PEM files).
  struct Tls {
    std::filesystem::path certificado, chave;
  };
  // Only where httplib has OpenSSL (not in the Windows build).
  ServidorDeAtualizacao(std::filesystem::path pasta, const Tls& tls);
  ~ServidorDeAtualizacao();
  ServidorDeAtualizacao(const ServidorDeAtualizacao&) = delete;
  ServidorDeAtualizacao& operator=(const ServidorDeAtualizacao&) = delete;

  const std::filesystem::path& pasta() const { return pasta_; }
  int porta() const { return porta_; }
  std::string base() const;  // "http://127.0.0.1:<port>/" ("https" with Tls)

  // The next `vezes` requests fail this way, after those already queued.
  void falhar(FalhaDoServidor falha, int vezes = 1);
  // The same for the next requests whose path starts with `prefixo` ("/exe/")
  // only; other requests are served as usual. Taken before the queue above.
  void falhar_em(const std::string& prefixo, FalhaDoServidor falha, int vezes = 1);
  // From now on serves the file at `caminho` ("/manifest.json") gzipped, with
  // Content-Encoding: gzip, whatever the request accepts (as some CDNs do).
  void comprimir(const std::string& caminho);
  // Body bytes sent since the start or the last zerar().
  uint64_t bytes_enviados() const { return enviados_.load(); }
  void zerar() { enviados_ = 0; }
  std::vector<PedidoVisto> pedidos() const;

  // Waits until an answer is held by `parar`, at most `limite`.
  bool esperar_parada(std::chrono::milliseconds limite);
  // Lets every held answer end (by closing its connection).
  void soltar();

  httplib::Server& servidor() { return *servidor_; }  // to add routes of one's own

 private:
  void responder(const httplib::Request& req, httplib::Response& res);
  void escutar();

  std::filesystem::path pasta_;
  std::unique_ptr<httplib::Server> servidor_;
  bool tls_ = false;
  int porta_ = 0;
  std::atomic<bool> escuta_terminou_{false};
  std::thread escuta_;
  std::atomic<uint64_t> enviados_{0};
  mutable std::mutex trava_;
  std::condition_variable mudou_;
  std::deque<FalhaDoServidor> falhas_;
  std::deque<std::pair<std::string, FalhaDoServidor>> falhas_em_;
  std::vector<PedidoVisto> pedidos_;
  std::set<std::string> comprimidos_;
  int parados_ = 0;
  bool soltos_ = false;
};

}  // namespace orvan::teste
