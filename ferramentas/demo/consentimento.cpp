/*
 * Plays both Google's consent page and the portal's sign-in endpoint. An authorisation request is
 * parked in pedidos_ under a random key that the page's links carry; the decision removes it and,
 * if allowed, puts a code in codigos_; the exchange removes that code and opens a portal session.
 * Each entry thus serves once. httplib runs handlers on several threads, so trava_ guards both
 * maps.
 */
#include "consentimento.hpp"

#include <curl/curl.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "comum/consentimento_google.hpp"
#include "cripto_demo.hpp"
#include "portal_demo.hpp"

namespace orvan::demo {

namespace {

using json = nlohmann::json;
// Handed out by the first route and demanded by the consent page, so the two must stay the same
// constant.
constexpr const char* kClienteDoGoogle = "orvan-demo.apps.local";

// Percent-encoding of everything but the unreserved characters, by libcurl.
std::string codificar(const std::string& s) {
  // The result belongs to libcurl and must go back through curl_free; null means failure and
  // becomes an empty string.
  char* c = curl_easy_escape(nullptr, s.data(), static_cast<int>(s.size()));
  std::string r = c ? c : "";
  curl_free(c);
  return r;
}

void erro_json(httplib::Response& res, int status, const std::string& mensagem) {
  res.status = status;
  res.set_content(json{{"statusCode", status}, {"statusMessage", mensagem}}.dump(), "application/json");
}

// `pedido` enters the markup unescaped, so it must stay a token generated here and not text from a
// request.
std::string pagina(const std::string& pedido) {
  const std::string base = "/o/oauth2/v2/auth/decisao?pedido=" + pedido + "&permitir=";
  return "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Orvan demo: Google sign-in</title>"
         "<body style=\"margin:0;height:100vh;display:grid;place-items:center;background:#f4f1ec;"
         "font:16px/1.5 system-ui,sans-serif\"><main style=\"background:#fff;padding:32px 40px;border-radius:12px;"
         "box-shadow:0 4px 24px #0002;max-width:420px\"><h1 style=\"font-size:20px\">Demo Google account</h1>"
         "<p>This page stands in for Google's consent screen. <b>Orvan Launcher</b> wants to sign you in as "
         "<b>" +
         std::string(kContaDoGoogle) +
         "</b>.</p><p style=\"display:flex;gap:12px;justify-content:flex-end\">"
         "<a id=\"negar\" href=\"" +
         base +
         "0\" style=\"padding:8px 16px;border:1px solid #999;border-radius:6px;color:#333;"
         "text-decoration:none\">Deny</a><a id=\"permitir\" href=\"" +
         base +
         "1\" style=\"padding:8px 16px;background:#1a73e8;color:#fff;border-radius:6px;text-decoration:none\">"
         "Allow</a></p></main>";
}

}  // namespace

// The handlers capture `this`, so this object must outlive the server's use of them.
void ConsentimentoDemo::montar(httplib::Server& s) {
  s.Get("/api/auth/google/desktop", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(json{{"clientId", kClienteDoGoogle}}.dump(), "application/json");
  });

  // The query is cut from the raw target because httplib's parsed parameters are already decoded
  // and lose their order. Without a '?', npos + 1 wraps to 0 and the whole target is checked,
  // which finds no client_id and is refused.
  s.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    // Only what a code cannot be issued for is refused: a page tried by hand
    // may differ from the launcher's address in its form.
    const auto conferido = ferramentas::conferir_pedido(req.target.substr(req.target.find('?') + 1));
    if (conferido.pedido.client_id != kClienteDoGoogle || !conferido.utilizavel) {
      res.status = 400;
      res.set_content("Invalid authorisation request", "text/plain");
      return;
    }
    const auto& q = conferido.pedido;
    std::string pedido = hex_aleatorio(16);
    {
      std::lock_guard t(trava_);
      pedidos_[pedido] = {q.redirect_uri, q.state, q.code_challenge};
    }
    // A stored copy would offer links whose key may already be used up, and following them ends in
    // the 404 below.
    res.set_header("Cache-Control", "no-store");
    res.set_content(pagina(pedido), "text/html; charset=utf-8");
  });

  s.Get("/o/oauth2/v2/auth/decisao", [this](const httplib::Request& req, httplib::Response& res) {
    // Held for the whole handler, since it takes from one map and adds to the other.
    std::lock_guard t(trava_);
    auto it = pedidos_.find(req.get_param_value("pedido"));
    if (it == pedidos_.end()) {
      res.status = 404;
      res.set_content("This consent page has already been answered", "text/plain");
      return;
    }
    // Copied first, because erasing destroys the entry `it` points to.
    Pedido p = it->second;
    pedidos_.erase(it);
    std::string destino = p.redirect_uri + "/?";
    if (req.get_param_value("permitir") == "1") {
      std::string codigo = base64url_aleatorio(24);
      codigos_[codigo] = {p.redirect_uri, p.challenge, Relogio::now() + std::chrono::minutes(5)};
      destino += "code=" + codigo;
    } else {
      destino += "error=access_denied";
    }
    // The state was stored decoded, so it is encoded again; otherwise a '&' in it would split the
    // query.
    res.set_redirect(destino + "&state=" + codificar(p.state));
  });

  // The token exchange: the code once, from the same redirect address, with
  // the verifier whose digest is the challenge shown to the consent page.
  s.Post("/api/auth/google/desktop", [this](const httplib::Request& req, httplib::Response& res) {
    auto troca = ferramentas::ler_troca(req.body);
    if (!troca) return erro_json(res, 400, "Pedido invalido");
    {
      // Finding and erasing under one lock means two simultaneous posts of the same code cannot
      // both succeed.
      std::lock_guard t(trava_);
      auto it = codigos_.find(troca->code);
      if (it == codigos_.end()) return erro_json(res, 401, "Codigo do Google invalido");
      Codigo c = it->second;
      // Erased before the checks, so an exchange with a wrong verifier or redirect also uses up
      // the code.
      codigos_.erase(it);
      // A code is already expired at the very instant of `expira`. Unknown, expired and mismatched
      // codes get the same 401.
      if (Relogio::now() >= c.expira || !ferramentas::conferir_troca(*troca, {c.redirect_uri, c.challenge}).empty())
        return erro_json(res, 401, "Codigo do Google invalido");
    }
    // Reached only after a valid exchange, with trava_ already released, so the portal is not
    // called while it is held.
    res.set_header("Set-Cookie",
                   std::string("orvan_conta=") + portal_.abrir_sessao(kContaDoGoogle) + "; Path=/; HttpOnly");
    res.set_content(json{{"passwordInvalidated", false}}.dump(), "application/json");
  });
}

}  // namespace orvan::demo
