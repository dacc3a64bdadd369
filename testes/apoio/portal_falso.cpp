/*
 * Runs a scripted HTTP server on its own thread. One handler serves every route: it records the
 * request, wakes waiting tests, takes the scripted reply, delays or holds it if asked, and sends
 * it whole, in chunks or cut short. trava_ guards the scripts, records and flags that server
 * threads share with the test, and mudou_ announces changes to them. The destructor must raise
 * parando_ before it joins, or a held handler would keep it waiting.
 */
#include "portal_falso.hpp"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "comum/porta_exclusiva.hpp"

namespace orvan::teste {

namespace {
// Changes ASCII letters only, whatever the locale. Names are lowered both when stored and when
// looked up, so "Content-Type" and "content-type" meet.
std::string minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
}  // namespace

std::optional<std::string> PedidoRecebido::cabecalho(const std::string& nome) const {
  auto it = cabecalhos.find(minusculas(nome));
  if (it == cabecalhos.end()) return std::nullopt;
  return it->second;
}

PortalFalso::PortalFalso(uint16_t porta) : servidor_(std::make_unique<httplib::Server>()) {
  // Ordinary handlers for every path (a pre-routing handler would run before the body is read).
  auto atender = [this](const httplib::Request& req, httplib::Response& res) {
    PedidoRecebido p;
    p.metodo = req.method;
    p.caminho = req.path;
    // The target still has its query: "/a?x=1" gives the query "x=1", and without a "?" consulta
    // stays empty.
    auto interrogacao = req.target.find('?');
    if (interrogacao != std::string::npos) p.consulta = req.target.substr(interrogacao + 1);
    // httplib adds these four entries itself. They are left out so that the record holds what the
    // client sent.
    for (const auto& [k, v] : req.headers)
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT")
        p.cabecalhos.emplace(minusculas(k), v);
    p.corpo = req.body;
    {
      // Recorded before any delay or hold, so esperar_pedidos can see a request whose reply is
      // still pending. The lock ends with this block because roteiro takes the same non-recursive
      // mutex.
      std::lock_guard t(trava_);
      recebidos_.push_back(p);
    }
    mudou_.notify_all();

    RespostaRoteirizada r = roteiro(p.metodo, p.caminho);
    {
      std::unique_lock t(trava_);
      // Both waits release trava_ while they sleep, so other requests and soltar can go on. The
      // delay runs first and then the hold, and shutdown ends either one early.
      if (r.atraso.count() > 0) mudou_.wait_for(t, r.atraso, [this] { return parando_; });
      if (r.segurar) mudou_.wait(t, [this] { return solto_ || parando_; });
    }
    res.status = r.status;
    for (const auto& c : r.set_cookie) res.set_header("Set-Cookie", c);
    for (const auto& [k, v] : r.cabecalhos) res.set_header(k, v);
    if (r.em_pedacos > 0) {
      // The provider runs after this handler has returned, so its counter lives on the heap,
      // shared by all copies of the lambda.
      auto enviados = std::make_shared<uint64_t>(0);
      res.set_chunked_content_provider(
          r.tipo,
          [this, enviados, total = r.em_pedacos, corpo = r.corpo.empty() ? std::string(65536, ' ') : r.corpo](
              size_t, httplib::DataSink& sink) {
            // Sends whole copies of corpo and then a shorter last one: 100000 bytes with an empty
            // corpo go out as 65536 and then 34464, and the next call finds 0 left and ends the
            // body.
            size_t n = static_cast<size_t>(std::min<uint64_t>(corpo.size(), total - *enviados));
            if (n == 0) {
              sink.done();
              return true;
            }
            // A failed write means that the client has gone. Returning false ends the transfer
            // without counting this piece.
            if (!sink.write(corpo.data(), n)) return false;
            *enviados += n;
            std::lock_guard t(trava_);
            enviados_em_pedacos_ = *enviados;
            return true;
          },
          [this](bool) {
            {
              std::lock_guard t(trava_);
              pedacos_acabaram_ = true;
            }
            mudou_.notify_all();
          });
    } else if (r.cortar_corpo) {
      // A body of 10 bytes is announced as 21. The extra 1 keeps the announced length above what
      // is sent even when the body is empty.
      res.set_content_provider(r.corpo.size() * 2 + 1, r.tipo,
                               [corpo = r.corpo](size_t, size_t, httplib::DataSink& sink) {
                                 sink.write(corpo.data(), corpo.size());
                                 return false;  // the connection closes short of the announced length
                               });
    } else if (!r.tipo.empty() || !r.corpo.empty()) {
      res.set_content(r.corpo, r.tipo.c_str());
    }
    // set_content adds a Content-Type even for an empty type, so it is removed here, after the
    // body has been set.
    if (r.tipo.empty()) res.headers.erase("Content-Type");
  };
  servidor_->Get(".*", atender);
  servidor_->Post(".*", atender);
  servidor_->Put(".*", atender);
  servidor_->Delete(".*", atender);
  servidor_->Patch(".*", atender);

  ferramentas::porta_exclusiva(*servidor_);
  bool ligado = porta == 0 ? (porta_ = static_cast<uint16_t>(servidor_->bind_to_any_port("127.0.0.1"))) != 0
                           : servidor_->bind_to_port("127.0.0.1", porta_ = porta);
  if (!ligado) throw std::runtime_error("portal falso: porta " + std::to_string(porta) + " indisponivel");
  // The port is bound before the thread starts, so porta_ is already settled and origem can read
  // it without the lock.
  fio_ = std::thread([this] { servidor_->listen_after_bind(); });
  // stop() is a no-op until the loop runs: make sure it does before anyone can stop it.
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PortalFalso::~PortalFalso() {
  {
    // Set under the lock so that a handler between testing its condition and falling asleep cannot
    // miss the wake-up.
    std::lock_guard t(trava_);
    parando_ = true;
  }
  mudou_.notify_all();
  servidor_->stop();
  // Handlers use this object's members, so the thread must have ended before they are destroyed.
  if (fio_.joinable()) fio_.join();
}

std::string PortalFalso::origem() const { return "http://127.0.0.1:" + std::to_string(porta_); }

void PortalFalso::responder(const std::string& metodo, const std::string& caminho, RespostaRoteirizada resposta) {
  std::lock_guard t(trava_);
  fixas_[{metodo, caminho}] = std::move(resposta);
}

void PortalFalso::responder_uma_vez(const std::string& metodo, const std::string& caminho,
                                    RespostaRoteirizada resposta) {
  std::lock_guard t(trava_);
  unicas_[{metodo, caminho}].push_back(std::move(resposta));
}

void PortalFalso::soltar() {
  {
    std::lock_guard t(trava_);
    // Never lowered again, so replies scripted with segurar after this call are not held either.
    solto_ = true;
  }
  mudou_.notify_all();
}

// Picks the reply for one request: the oldest queued one, else the standing one, else 404. With a
// standing 200 and one queued 500, the first request gets 500 and the next gets 200. The result is
// a copy, so the handler can use it without the lock.
RespostaRoteirizada PortalFalso::roteiro(const std::string& metodo, const std::string& caminho) {
  std::lock_guard t(trava_);
  auto chave = std::pair{metodo, caminho};
  if (auto it = unicas_.find(chave); it != unicas_.end() && !it->second.empty()) {
    RespostaRoteirizada r = std::move(it->second.front());
    it->second.erase(it->second.begin());
    return r;
  }
  if (auto it = fixas_.find(chave); it != fixas_.end()) return it->second;
  return RespostaRoteirizada{.status = 404, .corpo = "", .tipo = ""};
}

bool PortalFalso::esperar_fim_dos_pedacos(std::chrono::milliseconds limite) const {
  std::unique_lock t(trava_);
  // The flag stays up once a chunked body has ended, so later calls return true at once.
  return mudou_.wait_for(t, limite, [this] { return pedacos_acabaram_; });
}

uint64_t PortalFalso::enviados_em_pedacos() const {
  std::lock_guard t(trava_);
  return enviados_em_pedacos_;
}

std::vector<PedidoRecebido> PortalFalso::pedidos() const {
  std::lock_guard t(trava_);
  return recebidos_;
}

std::vector<PedidoRecebido> PortalFalso::pedidos(const std::string& metodo, const std::string& caminho) const {
  std::lock_guard t(trava_);
  std::vector<PedidoRecebido> r;
  for (const auto& p : recebidos_)
    if (p.metodo == metodo && p.caminho == caminho) r.push_back(p);
  return r;
}

bool PortalFalso::esperar_pedidos(const std::string& metodo, const std::string& caminho, size_t n,
                                  std::chrono::milliseconds limite) const {
  std::unique_lock t(trava_);
  // Counts over the whole record, so requests that came before this call count too, and an `n` of
  // 0 succeeds at once.
  return mudou_.wait_for(t, limite, [&] {
    size_t k = 0;
    for (const auto& p : recebidos_)
      if (p.metodo == metodo && p.caminho == caminho) ++k;
    return k >= n;
  });
}

// News and server state.

std::string rota_da_arte(const std::string& nome) { return "/media/news/" + nome; }

void servir_arte(PortalFalso& portal, const std::string& nome, std::string bytes, std::string tipo) {
  portal.responder("GET", rota_da_arte(nome), {.corpo = std::move(bytes), .tipo = std::move(tipo)});
}

// Game tickets.

void PortalFalso::dar_bilhete(const std::string& bilhete, const std::optional<std::string>& expira) {
  // The ticket is quoted and escaped by dump, while `expira` is pasted as it is: "abc" and "300"
  // give {"ticket":"abc","expiresInSeconds":300}.
  std::string corpo = "{\"ticket\":" + nlohmann::json(bilhete).dump();
  if (expira) corpo += ",\"expiresInSeconds\":" + *expira;
  responder("POST", "/api/auth/game-ticket", {.corpo = corpo + "}"});
  responder("POST", "/api/game/confirm", {.status = 200, .corpo = "{}"});
}

std::vector<std::string> PortalFalso::bilhetes_confirmados() const {
  std::vector<std::string> bilhetes;
  for (const auto& p : pedidos("POST", "/api/game/confirm")) {
    auto j = nlohmann::json::parse(p.corpo, nullptr, false);
    // A body without a text ticket adds an empty string instead of being skipped, so the list has
    // one entry for each confirmation.
    bilhetes.push_back(j.is_object() && j.contains("ticket") && j["ticket"].is_string() ? j["ticket"].get<std::string>()
                                                                                        : std::string());
  }
  return bilhetes;
}

}  // namespace orvan::teste
