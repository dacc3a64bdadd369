/*
 * Answers the portal's account and game routes in JSON from state kept in maps. Login trades an
 * e-mail and password for a random session value in a cookie, and the session, logout and ticket
 * routes find the player by that value. A ticket issued to a session is later spent by the confirm
 * route. Handlers touch the shared maps only while holding trava_.
 */
#include "portal_demo.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "cripto_demo.hpp"

namespace orvan::demo {

namespace {

using json = nlohmann::json;
constexpr const char* kCookie = "orvan_conta";

void responder(httplib::Response& res, int status, const json& corpo) {
  res.status = status;
  res.set_content(corpo.dump(), "application/json");
}

void recusar(httplib::Response& res, int status, const std::string& mensagem, const json& dados = nullptr) {
  json corpo = {{"statusCode", status}, {"statusMessage", mensagem}};
  if (!dados.is_null()) corpo["data"] = dados;
  responder(res, status, corpo);
}

// The value of our cookie in the request's Cookie header, or "".
std::string sessao_do_pedido(const httplib::Request& req) {
  const std::string cabecalho = req.get_header_value("Cookie");
  // The "=" is part of the prefix so that a longer cookie name with the same beginning does not
  // match.
  const std::string prefixo = std::string(kCookie) + "=";
  size_t i = 0;
  while (i < cabecalho.size()) {
    size_t fim = cabecalho.find(';', i);
    if (fim == std::string::npos) fim = cabecalho.size();
    std::string par = cabecalho.substr(i, fim - i);
    // Pairs are usually separated by "; ", so every pair after the first starts with a space. In
    // "a=1; orvan_conta=ff" the second pair matches only once that is removed.
    par.erase(0, par.find_first_not_of(' '));
    if (par.rfind(prefixo, 0) == 0) return par.substr(prefixo.size());
    i = fim + 1;
  }
  return "";
}

// The last argument makes a parse error return a discarded value instead of throwing. Arrays and
// bare values are refused too, so handlers can rely on having an object.
std::optional<json> corpo_json(const httplib::Request& req) {
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A missing field and one of another type both read as "", so a numeric password simply fails the
// login comparison.
std::string texto(const json& j, const char* nome) {
  auto it = j.find(nome);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// The pointer leads into a static list and stays valid; it is null for an unknown e-mail.
const ContaDemo* achar_conta(const std::string& email) {
  for (const auto& c : contas_do_demo())
    if (c.email == email) return &c;
  return nullptr;
}

json usuario(const std::string& email, bool pendente) {
  const size_t arroba = email.find('@');
  return {{"email", email},
          {"short", arroba == std::string::npos ? "" : email.substr(0, arroba) + "@\u2026"},
          {"pending", pendente},
          {"passwordInvalidated", false}};
}

// Rounds up, so that a short remaining wait is not reported as 0, which callers take as no wait: 1
// ms gives 1 and 1001 ms gives 2.
long segundos_ate(std::chrono::steady_clock::time_point t) {
  auto falta = std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::now()).count();
  return falta <= 0 ? 0 : (falta + 999) / 1000;
}

}  // namespace

const std::vector<ContaDemo>& contas_do_demo() {
  static const std::vector<ContaDemo> contas = {
      {"ativa@demo.orvan", "orvan-ativa-1", SituacaoDaConta::ativa},
      {"pendente@demo.orvan", "orvan-pendente-1", SituacaoDaConta::pendente},
      {"suspensa@demo.orvan", "orvan-suspensa-1", SituacaoDaConta::suspensa},
  };
  return contas;
}

// Takes trava_ itself, so the caller must not hold it. Login calls this after its locked block has
// closed.
std::string PortalDemo::abrir_sessao(const std::string& email) {
  std::string valor = hex_aleatorio(32);
  std::lock_guard t(trava_);
  sessoes_[valor] = email;
  return valor;
}

void PortalDemo::montar(httplib::Server& s) {
  s.Post("/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
    auto corpo = corpo_json(req);
    if (!corpo) return recusar(res, 400, "Pedido invalido");
    const std::string email = texto(*corpo, "email"), senha = texto(*corpo, "password");
    {
      std::lock_guard t(trava_);
      // Creates the entry on first use, for unknown e-mails as well, so their failures count
      // towards a block too.
      auto& tent = tentativas_[email];
      // Checked before the password: during a block even the right one gets 429, and attempts do
      // not lengthen the wait.
      if (long s = segundos_ate(tent.bloqueado_ate); s > 0)
        return recusar(res, 429, "Muitas tentativas; espere " + std::to_string(s) + "s");
      const ContaDemo* conta = achar_conta(email);
      if (!conta || conta->senha != senha) {
        // The failure that reaches the limit still answers 401; the next attempt gets 429.
        // Resetting the count gives a full set of attempts once the block ends.
        if (++tent.falhas >= regras_.falhas_ate_o_bloqueio) {
          tent.falhas = 0;
          tent.bloqueado_ate = Relogio::now() + regras_.bloqueio;
        }
        return recusar(res, 401, "E-mail ou senha incorretos");
      }
      // The right password clears the failures before the account's situation is checked, so
      // pending and suspended accounts are refused without building up a block.
      tent = {};
      if (conta->situacao == SituacaoDaConta::pendente)
        return recusar(res, 403, "Conta ainda nao confirmada", {{"reason", "pending"}});
      if (conta->situacao == SituacaoDaConta::suspensa)
        return recusar(res, 403, "Conta suspensa", {{"reason", "suspended"}});
    }
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + abrir_sessao(email) + "; Path=/; HttpOnly; SameSite=Lax");
    responder(res, 200, {{"pending", false}});
  });

  s.Get("/api/session", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard t(trava_);
    auto it = sessoes_.find(sessao_do_pedido(req));
    // Having no session is a normal answer here, with status 200 and a null user, whereas the
    // ticket route refuses with 401.
    if (it == sessoes_.end()) return responder(res, 200, {{"user", nullptr}});
    // abrir_sessao accepts any e-mail, so the account may not be in the list; the user then counts
    // as not pending.
    const ContaDemo* conta = achar_conta(it->second);
    responder(res, 200, {{"user", usuario(it->second, conta && conta->situacao == SituacaoDaConta::pendente)}});
  });

  s.Post("/api/auth/logout", [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard t(trava_);
      // Erasing an unknown or empty value does nothing, so a repeated logout also succeeds.
      sessoes_.erase(sessao_do_pedido(req));
    }
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0");
    responder(res, 200, json::object());
  });

  s.Post("/api/auth/resend", [this](const httplib::Request& req, httplib::Response& res) {
    auto corpo = corpo_json(req);
    if (!corpo) return recusar(res, 400, "Pedido invalido");
    const std::string email = texto(*corpo, "email");
    std::lock_guard t(trava_);
    auto it = ultimo_reenvio_.find(email);
    if (it != ultimo_reenvio_.end())
      if (long s = segundos_ate(it->second + regras_.intervalo_do_reenvio); s > 0)
        return recusar(res, 429, "Reenvio recente; espere " + std::to_string(s) + "s");
    // Only an accepted resend restarts the interval; a refused one leaves the earlier time in
    // place.
    ultimo_reenvio_[email] = Relogio::now();
    responder(res, 200, {{"ok", true}});
  });

  s.Post("/api/auth/game-ticket", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard t(trava_);
    auto it = sessoes_.find(sessao_do_pedido(req));
    if (it == sessoes_.end()) return recusar(res, 401, "Sessao invalida");
    std::string bilhete = base64url_aleatorio(48);  // 64 characters of A-Z a-z 0-9 - _
    bilhetes_[bilhete] = {it->second, Relogio::now() + regras_.validade_do_bilhete, false};
    responder(res, 200, {{"ticket", bilhete}, {"expiresInSeconds", regras_.validade_do_bilhete.count()}});
  });

  // The game server's side: a ticket is good once, before it expires.
  s.Post("/api/game/confirm", [this](const httplib::Request& req, httplib::Response& res) {
    auto corpo = corpo_json(req);
    if (!corpo) return recusar(res, 400, "Pedido invalido");
    std::lock_guard t(trava_);
    auto it = bilhetes_.find(texto(*corpo, "ticket"));
    if (it == bilhetes_.end()) return recusar(res, 404, "Bilhete desconhecido");
    // Tested before the expiry, so a spent ticket keeps answering 409 even after it has expired.
    if (it->second.usado) return recusar(res, 409, "Bilhete ja usado");
    if (Relogio::now() >= it->second.expira) return recusar(res, 410, "Bilhete vencido");
    // The checks and this mark share one lock, so of two simultaneous confirmations only one
    // succeeds.
    it->second.usado = true;
    responder(res, 200, {{"email", it->second.email}});
  });
}

}  // namespace orvan::demo
