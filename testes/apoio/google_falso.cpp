#include "apoio/google_falso.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "comum/consentimento_google.hpp"
#include "comum/porta_exclusiva.hpp"

namespace orvan::teste {

using ferramentas::codificar_formulario;

AutorizacaoFalsa::AutorizacaoFalsa(uint16_t porta) : servidor_(std::make_unique<httplib::Server>()) {
  servidor_->Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard t(trava_);
    // The raw query, as the launcher wrote it.
    const auto conferido = ferramentas::conferir_pedido(req.target.substr(req.target.find('?') + 1));
    if (!conferido.falhas.empty()) {
      falhas_.insert(falhas_.end(), conferido.falhas.begin(), conferido.falhas.end());
      res.status = 400;
      return;
    }
    const auto& q = conferido.pedido;
    Pedido p{q.client_id, q.redirect_uri, q.state, q.code_challenge, ""};

    chegou_.notify_all();
    if (modo_ == Modo::Ficar) {
      pedidos_.push_back(p);
      res.set_content("<p>Escolha uma conta</p>", "text/html");
      return;
    }
    std::string volta = p.redirect_uri + "?";
    if (modo_ == Modo::Aceitar) {
      // A slash in the code, as Google's have: the listener must decode it.
      p.code = "4/0Ab-codigo-" + std::to_string(pedidos_.size() + 1) + "-" + p.state.substr(0, 6);
      volta +=
          "code=" + codificar_formulario(p.code) + "&state=" + codificar_formulario(p.state) + "&scope=email+openid";
    } else {
      volta += "error=access_denied&state=" + codificar_formulario(p.state);
    }
    pedidos_.push_back(p);
    res.status = 302;
    res.set_header("Location", volta);
  });
  ferramentas::porta_exclusiva(*servidor_);
  bool ligado = porta == 0 ? (porta_ = static_cast<uint16_t>(servidor_->bind_to_any_port("127.0.0.1"))) != 0
                           : servidor_->bind_to_port("127.0.0.1", porta_ = porta);
  if (!ligado) throw std::runtime_error("autorizacao falsa: porta " + std::to_string(porta) + " indisponivel");
  fio_ = std::thread([this] { servidor_->listen_after_bind(); });
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AutorizacaoFalsa::~AutorizacaoFalsa() {
  servidor_->stop();
  if (fio_.joinable()) fio_.join();
}

std::string AutorizacaoFalsa::origem() const { return "http://127.0.0.1:" + std::to_string(porta_); }

void AutorizacaoFalsa::modo(Modo m) {
  std::lock_guard t(trava_);
  modo_ = m;
}

std::vector<AutorizacaoFalsa::Pedido> AutorizacaoFalsa::pedidos() const {
  std::lock_guard t(trava_);
  return pedidos_;
}

bool AutorizacaoFalsa::esperar_pedidos(size_t n, std::chrono::milliseconds limite) const {
  std::unique_lock t(trava_);
  return chegou_.wait_for(t, limite, [&] { return pedidos_.size() >= n; });
}

std::vector<std::string> AutorizacaoFalsa::falhas() const {
  std::lock_guard t(trava_);
  return falhas_;
}

std::vector<std::string> AutorizacaoFalsa::falhas_da_troca(const std::string& corpo) const {
  std::string falha;
  auto troca = ferramentas::ler_troca(corpo, &falha);
  if (!troca) return {falha};
  std::lock_guard t(trava_);
  for (const auto& p : pedidos_)
    if (!p.code.empty() && troca->code == p.code)
      return ferramentas::conferir_troca(*troca, {p.redirect_uri, p.code_challenge});
  return {"code que nao foi emitido: " + nlohmann::json(troca->code).dump()};
}

Navegacao navegar(const std::string& endereco) {
  static const std::regex kUrl(R"((http://[^/?]+)(.*))");
  std::smatch m;
  if (!std::regex_match(endereco, m, kUrl)) return {0, "", "endereco fora da forma: " + endereco};
  // A browser sends the address as it stands; httplib would encode "+" again.
  httplib::Client consentimento(m[1].str());
  consentimento.set_url_encode(false);
  auto r = consentimento.Get(m[2].str().empty() ? "/" : m[2].str());
  if (!r) return {0, "", "a pagina de consentimento nao respondeu"};
  if (r->status != 302) return {r->status, r->body, "sem redirecionamento"};
  std::string destino = r->get_header_value("Location");
  if (!std::regex_match(destino, m, kUrl)) return {0, "", "Location fora da forma: " + destino};
  httplib::Client volta(m[1].str());
  volta.set_url_encode(false);
  std::string alvo = m[2].str();
  if (alvo.empty() || alvo[0] != '/') alvo = "/" + alvo;
  auto v = volta.Get(alvo);
  if (!v) return {0, "", "o loopback nao respondeu"};
  return {v->status, v->body, ""};
}

void rotas_do_google(PortalFalso& portal, const std::string& client_id, const std::string& cookie,
                     const std::string& corpo) {
  portal.responder("GET", "/api/auth/google/desktop", {.corpo = nlohmann::json{{"clientId", client_id}}.dump()});
  RespostaRoteirizada troca{.corpo = corpo};
  if (!cookie.empty()) troca.set_cookie = {"orvan_conta=" + cookie + "; Path=/; HttpOnly; SameSite=Lax"};
  portal.responder("POST", "/api/auth/google/desktop", troca);
}

}  // namespace orvan::teste
