#pragma once
// A W3C WebDriver client over plain HTTP on 127.0.0.1, for WebKitWebDriver
// driving the launcher: the scripted tour and the end-to-end tests share it.
// Every call answers the driver's JSON reply; a request that got no reply
// answers {"erro_http": "<reason>"}.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace httplib {
class Client;
}

namespace orvan::ferramentas {

// A loopback port nobody holds right now (bound to 0 and closed again), for
// the driver to take a moment later; 0 when none was found. A fixed port
// collided with other runs on the same machine.
int porta_livre();

class WebDriver {
 public:
  explicit WebDriver(int porta);
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  nlohmann::json pedir(const std::string& metodo, const std::string& caminho,
                       const nlohmann::json& corpo = nlohmann::json::object());

  // Opens a session whose browser is `binario`, asking again while the
  // driver is not listening yet, until `prazo`. Answers the driver's last
  // reply; on success `id` holds the session.
  nlohmann::json abrir_sessao(const std::string& binario, std::chrono::seconds prazo = std::chrono::seconds(20));
  void fechar_sessao();

  // The script's value (the reply's "value"); `assincrono` hands it the
  // callback as its last argument.
  nlohmann::json script(const std::string& codigo, bool assincrono = false);
  // Polls `condicao` (a JavaScript expression) until it is truthy; false
  // when `prazo` runs out first.
  bool esperar(const std::string& condicao, std::chrono::seconds prazo = std::chrono::seconds(30));

  // The element `valor` finds with `estrategia`, or the driver's reply when
  // none was found (in `falha`).
  std::string elemento(const std::string& valor, const std::string& estrategia = "css selector",
                       nlohmann::json* falha = nullptr);
  // The reply of the click or of the typing ("value" null when done), or the
  // failed element search.
  nlohmann::json clicar(const std::string& css);
  nlohmann::json clicar_elemento(const std::string& elemento);
  nlohmann::json digitar(const std::string& css, const std::string& texto);

  std::string id;

 private:
  std::unique_ptr<httplib::Client> cliente_;
};

}  // namespace orvan::ferramentas
