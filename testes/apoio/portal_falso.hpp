#pragma once
// A fake game portal for tests and the demo: a real HTTP server (cpp-httplib)
// on 127.0.0.1 whose replies are scripted per method and path, and which
// records every request it receives.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace orvan::teste {

struct RespostaRoteirizada {
  int status = 200;
  std::string corpo{};
  std::string tipo = "application/json";                          // Content-Type ("" for none)
  std::vector<std::string> set_cookie{};                          // one Set-Cookie header each, raw
  std::vector<std::pair<std::string, std::string>> cabecalhos{};  // further headers
  std::chrono::milliseconds atraso{0};                            // wait before answering
  bool segurar = false;
  uint64_t em_pedacos = 0;  // a chunked body of this many bytes (`corpo` over and over); 0: none
  bool cortar_corpo =
      false;  // announce twice the body's length, send the body, hang up // wait for soltar() before answering
};

struct PedidoRecebido {
  std::string metodo;
  std::string caminho;
  std::string consulta;                                // the raw query, without "?"
  std::multimap<std::string, std::string> cabecalhos;  // names in lower case
  std::string corpo;

  // The first header of that name (any case).
  std::optional<std::string> cabecalho(const std::string& nome) const;
};

class PortalFalso {
 public:
  // Port 0 picks a free one.
  explicit PortalFalso(uint16_t porta = 0);
  ~PortalFalso();
  PortalFalso(const PortalFalso&) = delete;
  PortalFalso& operator=(const PortalFalso&) = delete;

  uint16_t porta() const { return porta_; }
  std::string origem() const;  // "http://127.0.0.1:<porta>"

  // The reply for every later request to `metodo` `caminho` (path without query).
  // Unscripted routes answer 404 with an empty body.
  void responder(const std::string& metodo, const std::string& caminho, RespostaRoteirizada resposta);
  // A reply used once, before the standing one; several queue in order.
  void responder_uma_vez(const std::string& metodo, const std::string& caminho, RespostaRoteirizada resposta);

  // Lets every held reply go (now and from then on).
  void soltar();

  // A chunked body (em_pedacos) has ended, whole or because the client hung
  // up; false after `limite`. Then the body bytes it sent.
  bool esperar_fim_dos_pedacos(std::chrono::milliseconds limite = std::chrono::seconds(10)) const;
  uint64_t enviados_em_pedacos() const;

  std::vector<PedidoRecebido> pedidos() const;
  std::vector<PedidoRecebido> pedidos(const std::string& metodo, const std::string& caminho) const;
  // Waits until `n` requests to that route have arrived; false after `limite`.
  bool esperar_pedidos(const std::string& metodo, const std::string& caminho, size_t n,
                       std::chrono::milliseconds limite = std::chrono::seconds(10)) const;

  // Game tickets: the play command's route and the stand-in game's confirmation.
  // POST /api/auth/game-ticket answers {"ticket": <bilhete>} with, when given,
  // "expiresInSeconds" written as the raw JSON `expira`; POST /api/game/confirm
  // (the stand-in game) answers 200.
  void dar_bilhete(const std::string& bilhete, const std::optional<std::string>& expira = "300");
  // The tickets the stand-in game asked to confirm, in order.
  std::vector<std::string> bilhetes_confirmados() const;

 private:
  RespostaRoteirizada roteiro(const std::string& metodo, const std::string& caminho);

  std::unique_ptr<httplib::Server> servidor_;
  std::thread fio_;
  uint16_t porta_ = 0;

  mutable std::mutex trava_;
  mutable std::condition_variable mudou_;
  std::map<std::pair<std::string, std::string>, RespostaRoteirizada> fixas_;
  std::map<std::pair<std::string, std::string>, std::vector<RespostaRoteirizada>> unicas_;
  std::vector<PedidoRecebido> recebidos_;
  bool solto_ = false;
  bool pedacos_acabaram_ = false;
  uint64_t enviados_em_pedacos_ = 0;
  bool parando_ = false;
};

// News and server state: the routes of the news panel.
inline constexpr const char* kRotaDasNoticias = "/api/news";
inline constexpr const char* kRotaDoEstado = "/api/state";
// "/media/news/<nome>", where the portal serves a post's picture.
std::string rota_da_arte(const std::string& nome);
// GET that route answers `bytes` with Content-Type `tipo` ("" for none).
void servir_arte(PortalFalso& portal, const std::string& nome, std::string bytes, std::string tipo);

}  // namespace orvan::teste
