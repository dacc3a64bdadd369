/*
 * Sends every WebDriver command through pedir, which folds transport failures into the JSON it
 * returns, so callers inspect replies and need no separate error path. abrir_sessao must succeed
 * first, because the other commands build their paths from the `id` it stores. Clicking and typing
 * by selector first resolve the element with elemento, then act on the reference it returns.
 */
#include "comum/webdriver.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace orvan::ferramentas {

namespace {
using json = nlohmann::json;
// The key the W3C standard fixes for an element reference inside a reply.
constexpr const char* kElemento = "element-6066-11e4-a52e-4f735466cecf";
}  // namespace

int porta_livre() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // sin_port stays zero from the initialiser, so the kernel picks the port at bind and getsockname
  // reads it back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int porta = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    porta = ntohs(a.sin_port);
  ::close(s);
  return porta;
}

WebDriver::WebDriver(int porta) : cliente_(std::make_unique<httplib::Client>("127.0.0.1", porta)) {
  cliente_->set_read_timeout(60, 0);
}

// Defined here, where httplib::Client is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
WebDriver::~WebDriver() = default;

json WebDriver::pedir(const std::string& metodo, const std::string& caminho, const json& corpo) {
  // Any method other than GET and DELETE is sent as POST, and only POST carries `corpo`.
  auto r = metodo == "GET"      ? cliente_->Get(caminho)
           : metodo == "DELETE" ? cliente_->Delete(caminho)
                                : cliente_->Post(caminho, corpo.dump(), "application/json");
  if (!r) return json{{"erro_http", httplib::to_string(r.error())}};
  return json::parse(r->body, nullptr, false);
}

json WebDriver::abrir_sessao(const std::string& binario, std::chrono::seconds prazo) {
  const json capacidades = {
      {"capabilities",
       {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binario}, {"args", json::array()}}}}}}}};
  const auto fim = std::chrono::steady_clock::now() + prazo;
  json criada;
  for (;;) {
    criada = pedir("POST", "/session", capacidades);
    // Only a request without a reply is tried again. A driver that answers with a refusal ends the
    // loop at once, and that refusal is returned.
    if (!criada.contains("erro_http") || std::chrono::steady_clock::now() >= fim) break;
    // The driver is still starting; it listens within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (criada.contains("value") && criada["value"].contains("sessionId"))
    id = criada["value"]["sessionId"].get<std::string>();
  return criada;
}

void WebDriver::fechar_sessao() {
  if (id.empty()) return;
  pedir("DELETE", "/session/" + id);
  // Cleared whatever the driver answered, so a second call does nothing.
  id.clear();
}

json WebDriver::script(const std::string& codigo, bool assincrono) {
  // A request that got no reply has no "value", and the lookup then yields null.
  return pedir("POST", "/session/" + id + (assincrono ? "/execute/async" : "/execute/sync"),
               {{"script", codigo}, {"args", json::array()}})["value"];
}

bool WebDriver::esperar(const std::string& condicao, std::chrono::seconds prazo) {
  const auto fim = std::chrono::steady_clock::now() + prazo;
  do {
    // The "!!" makes the result a real boolean, since a JSON 1 or "x" would not equal true. A
    // script error or a lost request counts as not yet true and is polled again. The condition is
    // tried at least once, even with a zero `prazo`.
    if (script("return !!(" + condicao + ")") == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < fim);
  return false;
}

std::string WebDriver::elemento(const std::string& valor, const std::string& estrategia, json* falha) {
  json r = pedir("POST", "/session/" + id + "/element", {{"using", estrategia}, {"value", valor}});
  const json& v = r["value"];
  // An error reply also carries an object in "value", so the element key itself has to be looked
  // for.
  if (v.is_object() && v.contains(kElemento) && v[kElemento].is_string()) return v[kElemento].get<std::string>();
  if (falha) *falha = r;
  return "";
}

json WebDriver::clicar_elemento(const std::string& e) {
  return pedir("POST", "/session/" + id + "/element/" + e + "/click");
}

json WebDriver::clicar(const std::string& css) {
  json falha;
  // Looked up anew on each call, so no reference from an earlier page is reused.
  const std::string e = elemento(css, "css selector", &falha);
  return e.empty() ? falha : clicar_elemento(e);
}

json WebDriver::digitar(const std::string& css, const std::string& texto) {
  json falha;
  const std::string e = elemento(css, "css selector", &falha);
  return e.empty() ? falha : pedir("POST", "/session/" + id + "/element/" + e + "/value", {{"text", texto}});
}

}  // namespace orvan::ferramentas
