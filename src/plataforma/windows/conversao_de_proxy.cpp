/*
 * Turns the two proxy texts into one proxy per scheme and a comma-separated no-proxy list. Both
 * texts are cut into pieces by the same splitter; the server pieces are gathered first and ranked
 * afterwards, while each exception is rewritten, or dropped when it has no equivalent, and added
 * once.
 */
#include "plataforma/windows/conversao_de_proxy.hpp"

#include <string>
#include <vector>

namespace orvan::plataforma {

namespace {

// Empty pieces are skipped, so "a;;b" gives "a" and "b". The views point into `texto`, which must
// outlive them.
std::vector<std::string_view> partes(std::string_view texto, std::string_view separadores) {
  std::vector<std::string_view> v;
  while (!texto.empty()) {
    const size_t fim = texto.find_first_of(separadores);
    if (fim != 0) v.push_back(texto.substr(0, fim));
    if (fim == std::string_view::npos) break;
    texto.remove_prefix(fim + 1);
  }
  return v;
}

bool so_digitos(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "10.*" or "192.168.*" as libcurl's address range ("10.0.0.0/8"); empty
// for any other use of "*", which libcurl cannot express.
std::string faixa_de_enderecos(std::string_view e) {
  if (!e.ends_with(".*")) return "";
  auto numeros = partes(e.substr(0, e.size() - 2), ".");
  // Four numbers would leave no place for the "*" in an IPv4 address.
  if (numeros.empty() || numeros.size() > 3) return "";
  std::string faixa;
  for (auto n : numeros) {
    if (!so_digitos(n)) return "";
    faixa += std::string(n) + ".";
  }
  // Fills up to four numbers: "192.168.*" becomes "192.168.0.0." here, then loses the last dot and
  // gains "/16", 8 bits for each number given.
  for (size_t i = numeros.size(); i < 4; ++i) faixa += "0.";
  faixa.pop_back();
  return faixa + "/" + std::to_string(8 * numeros.size());
}

}  // namespace

ProxyDoSistema converter_proxy(std::string_view servidores, std::string_view excecoes) {
  ProxyDoSistema p;
  std::string todos, http, https, socks;
  for (auto item : partes(servidores, "; \t\r\n")) {
    const size_t igual = item.find('=');
    if (igual == std::string_view::npos) {
      // A piece without "=" serves every scheme and wins over the pairs, wherever it stands in the
      // text.
      todos = item;
      continue;
    }
    const auto esquema = item.substr(0, igual);
    const std::string valor(item.substr(igual + 1));
    if (esquema == "http") http = valor;
    if (esquema == "https") https = valor;
    if (esquema == "socks") socks = "socks4://" + valor;
  }
  // One proxy for every scheme; else each its own, SOCKS for what has none.
  p.para_http = !todos.empty() ? todos : !http.empty() ? http : socks;
  p.para_https = !todos.empty() ? todos : !https.empty() ? https : socks;

  std::vector<std::string> lista;
  // Keeps the first of equal entries, as when "localhost" is listed beside "<local>".
  auto juntar = [&](std::string e) {
    for (const auto& j : lista)
      if (j == e) return;
    lista.push_back(std::move(e));
  };
  for (auto e : partes(excecoes, ";, \t\r\n")) {
    if (e == "<local>") {
      juntar("localhost");
      juntar("127.0.0.0/8");
      juntar("::1");
    } else if (e == "*") {
      juntar("*");
    } else if (e.starts_with("*.")) {
      juntar(std::string(e.substr(1)));  // ".domain": the domain and every name under it
    } else if (e.find('*') == std::string_view::npos) {
      juntar(std::string(e));
    } else if (auto faixa = faixa_de_enderecos(e); !faixa.empty()) {
      // Patterns such as "web*" yield no range and are left out, so those hosts still go through
      // the proxy.
      juntar(faixa);
    }
  }
  for (const auto& e : lista) p.sem_proxy += (p.sem_proxy.empty() ? "" : ",") + e;
  return p;
}

}  // namespace orvan::plataforma
