/*
 * Plays the consent page of a Google sign-in on the loopback, and the browser that visits it.
 * AutorizacaoFalsa checks each authorization request strictly, records the good ones and, by its
 * mode, stays on the page or redirects with a code or a refusal. falhas_da_troca later compares
 * the launcher's exchange body with the request whose code it carries. The server's threads and
 * the test share the requests, failures and mode under trava_.
 */
#include "apoio/google_falso.hpp"

#include <httplib.h>
#include <sodium.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "comum/porta_exclusiva.hpp"

namespace orvan::teste {

namespace {

// Undoes form encoding: "a%2Fb+c" becomes "a/b c". A percent sign without two hex digits after it
// is kept as it stands.
std::string decodificar(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string codificar(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      // High half first: a slash is 0x2F, so c >> 4 gives '2' and c & 15 gives 'F'.
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

}  // namespace

// libsodium here, so the check does not share the launcher's own digest or encoder.
std::string s256(std::string_view verificador) {
  unsigned char resumo[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumo, reinterpret_cast<const unsigned char*>(verificador.data()), verificador.size());
  char b64[64] = {};
  // The 32-byte digest becomes 43 characters without padding, which fits the buffer with its final
  // zero.
  sodium_bin2base64(b64, sizeof b64, resumo, sizeof resumo, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return b64;
}

AutorizacaoFalsa::AutorizacaoFalsa(uint16_t porta) : servidor_(std::make_unique<httplib::Server>()) {
  servidor_->Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard t(trava_);
    // The raw query, pair by pair, in the order the launcher wrote it.
    std::string bruta = req.target.substr(req.target.find('?') + 1);
    std::vector<std::pair<std::string, std::string>> pares;
    // The bound includes the end of the text, so an empty query or a trailing "&" yields an empty
    // pair, which the key check then refuses.
    for (size_t i = 0; i <= bruta.size();) {
      size_t e = bruta.find('&', i);
      if (e == std::string::npos) e = bruta.size();
      std::string par = bruta.substr(i, e - i);
      size_t igual = par.find('=');
      pares.emplace_back(par.substr(0, igual), igual == std::string::npos ? "" : par.substr(igual + 1));
      i = e + 1;
    }
    static const std::vector<std::string> kChaves = {"client_id", "redirect_uri",   "response_type",         "scope",
                                                     "state",     "code_challenge", "code_challenge_method", "prompt"};
    std::vector<std::string> chaves;
    for (const auto& [k, v] : pares) chaves.push_back(k);
    // Records the problem without ending the handler, so one bad request can report several
    // failures at once.
    auto falha = [&](std::string texto) {
      falhas_.push_back(std::move(texto));
      res.status = 400;
    };
    // This one returns at once, because the checks below index the eight pairs by position.
    if (chaves != kChaves) return falha("pares fora da ordem ou faltando: " + bruta);
    auto valor = [&](size_t i) { return decodificar(pares[i].second); };
    Pedido p{valor(0), valor(1), valor(4), valor(5), ""};
    static const std::regex kRedirecionamento(R"(http://127\.0\.0\.1:[1-9][0-9]{0,4})");
    static const std::regex kBase64Url(R"([A-Za-z0-9_-]+)");
    // Compares the raw text, since decoding would hide a value sent unencoded or encoded in
    // another way.
    if (pares[1].second != codificar(p.redirect_uri)) falha("redirect_uri sem codificacao de formulario");
    if (!std::regex_match(p.redirect_uri, kRedirecionamento)) falha("redirect_uri: " + p.redirect_uri);
    if (pares[2].second != "code") falha("response_type: " + pares[2].second);
    if (pares[3].second != "openid+email+profile") falha("scope: " + pares[3].second);
    if (p.state.size() != 22 || !std::regex_match(p.state, kBase64Url)) falha("state: " + p.state);
    // 43 is the length of an unpadded base64url SHA-256 digest, as s256 makes it.
    if (p.code_challenge.size() != 43 || !std::regex_match(p.code_challenge, kBase64Url))
      falha("code_challenge: " + p.code_challenge);
    if (pares[6].second != "S256") falha("code_challenge_method: " + pares[6].second);
    if (pares[7].second != "select_account") falha("prompt: " + pares[7].second);
    // A refused request is not recorded in pedidos_, so esperar_pedidos does not count it.
    if (res.status == 400) return;

    // Notified before the request is recorded, yet nothing is missed: the handler holds trava_
    // until it returns, so a waiter checks the count after the push.
    chegou_.notify_all();
    if (modo_ == Modo::Ficar) {
      // Recorded with an empty code, so no exchange can match it.
      pedidos_.push_back(p);
      res.set_content("<p>Escolha uma conta</p>", "text/html");
      return;
    }
    std::string volta = p.redirect_uri + "?";
    if (modo_ == Modo::Aceitar) {
      // A slash in the code, as Google's have: the listener must decode it.
      p.code = "4/0Ab-codigo-" + std::to_string(pedidos_.size() + 1) + "-" + p.state.substr(0, 6);
      volta += "code=" + codificar(p.code) + "&state=" + codificar(p.state) + "&scope=email+openid";
    } else {
      volta += "error=access_denied&state=" + codificar(p.state);
    }
    pedidos_.push_back(p);
    res.status = 302;
    res.set_header("Location", volta);
  });
  ferramentas::porta_exclusiva(*servidor_);
  // Port 0 takes any free port, and porta_ keeps the one in use for origem. Binding on this thread
  // lets a failure throw from the constructor, before the listening thread exists.
  bool ligado = porta == 0 ? (porta_ = static_cast<uint16_t>(servidor_->bind_to_any_port("127.0.0.1"))) != 0
                           : servidor_->bind_to_port("127.0.0.1", porta_ = porta);
  if (!ligado) throw std::runtime_error("autorizacao falsa: porta " + std::to_string(porta) + " indisponivel");
  fio_ = std::thread([this] { servidor_->listen_after_bind(); });
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AutorizacaoFalsa::~AutorizacaoFalsa() {
  servidor_->stop();
  // Joined before the members go away, because the handler uses them through this.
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
  // Returns false if the time runs out first; requests that arrived before the call count too.
  return chegou_.wait_for(t, limite, [&] { return pedidos_.size() >= n; });
}

std::vector<std::string> AutorizacaoFalsa::falhas() const {
  std::lock_guard t(trava_);
  return falhas_;
}

// Returns the differences found, or an empty list when the exchange matches an issued code. The
// ordered JSON type keeps the members as they were written, so their order is checked as well as
// their names.
std::vector<std::string> AutorizacaoFalsa::falhas_da_troca(const std::string& corpo) const {
  auto j = nlohmann::ordered_json::parse(corpo, nullptr, false);
  if (!j.is_object()) return {"troca sem objeto JSON: " + corpo};
  std::vector<std::string> chaves;
  for (const auto& [k, v] : j.items()) chaves.push_back(k);
  if (chaves != std::vector<std::string>{"code", "code_verifier", "redirect_uri"})
    return {"troca com outros membros: " + corpo};
  std::lock_guard t(trava_);
  for (const auto& p : pedidos_) {
    // Requests left on the page or refused have no code and are passed over.
    if (p.code.empty() || j["code"] != p.code) continue;
    std::vector<std::string> f;
    const std::string verificador = j["code_verifier"];
    if (verificador.size() != 43)
      f.push_back("code_verifier com " + std::to_string(verificador.size()) + " caracteres");
    // The proof of PKCE: the digest of the verifier must equal the challenge sent with the
    // authorization request.
    if (s256(verificador) != p.code_challenge) f.push_back("S256(code_verifier) difere do code_challenge");
    if (j["redirect_uri"] != p.redirect_uri) f.push_back("redirect_uri difere: " + j["redirect_uri"].dump());
    return f;
  }
  return {"code que nao foi emitido: " + j["code"].dump()};
}

// Follows one redirect as a browser would. Status 0 means that an address was malformed or a
// server did not answer; the last field says why, and is empty when the callback answered.
Navegacao navegar(const std::string& endereco) {
  static const std::regex kUrl(R"((http://[^/?]+)(.*))");
  std::smatch m;
  if (!std::regex_match(endereco, m, kUrl)) return {0, "", "endereco fora da forma: " + endereco};
  // A browser sends the address as it stands; httplib would encode "+" again.
  httplib::Client consentimento(m[1].str());
  consentimento.set_url_encode(false);
  auto r = consentimento.Get(m[2].str().empty() ? "/" : m[2].str());
  if (!r) return {0, "", "a pagina de consentimento nao respondeu"};
  // A page that stays open or a refused request ends here, with its status and body kept for the
  // test.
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

// Scripts both halves of the portal's part: GET hands out the client id, and POST answers the
// exchange with the given body.
void rotas_do_google(PortalFalso& portal, const std::string& client_id, const std::string& cookie,
                     const std::string& corpo) {
  portal.responder("GET", "/api/auth/google/desktop", {.corpo = nlohmann::json{{"clientId", client_id}}.dump()});
  RespostaRoteirizada troca{.corpo = corpo};
  // An empty cookie argument leaves Set-Cookie out, for an exchange that opens no session.
  if (!cookie.empty()) troca.set_cookie = {"orvan_conta=" + cookie + "; Path=/; HttpOnly; SameSite=Lax"};
  portal.responder("POST", "/api/auth/google/desktop", troca);
}

}  // namespace orvan::teste
