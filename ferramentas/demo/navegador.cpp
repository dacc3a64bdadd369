// orvan-demo-navegador: the system browser of the scripted tour. The launcher
// opens the demo's consent page with it; like a player it presses "Allow"
// and follows the redirect back to the launcher's loopback address.
//   orvan-demo-navegador URL
// Says on standard error how far it got; never the code or the state.
#include <httplib.h>

#include <iostream>
#include <regex>
#include <string>

namespace {

struct Endereco {
  std::string origem, alvo;
};

bool separar(const std::string& url, Endereco& e) {
  static const std::regex kUrl(R"((http://127\.0\.0\.1:[0-9]+)(/.*)?)");
  std::smatch m;
  if (!std::regex_match(url, m, kUrl)) return false;
  e = {m[1].str(), m[2].matched ? m[2].str() : "/"};
  return true;
}

// GET as a browser sends it: the address as it stands (httplib would encode
// "%" and "+" again).
httplib::Result buscar(const Endereco& e) {
  httplib::Client c(e.origem);
  c.set_url_encode(false);
  c.set_read_timeout(30, 0);
  return c.Get(e.alvo);
}

int falhar(const std::string& texto) {
  std::cerr << "navegador: " << texto << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Endereco pagina;
  if (argc != 2 || !separar(argv[1], pagina)) return falhar("endereco fora do demo");
  auto r = buscar(pagina);
  if (!r || r->status != 200) return falhar("a pagina de consentimento nao abriu");
  std::smatch m;
  static const std::regex kPermitir("id=\"permitir\" href=\"(/[^\"]*)\"");
  if (!std::regex_search(r->body, m, kPermitir)) return falhar("a pagina nao tem o botao Allow");
  auto decisao = buscar({pagina.origem, m[1].str()});
  if (!decisao || decisao->status != 302) return falhar("Allow nao redirecionou");
  Endereco volta;
  if (!separar(decisao->get_header_value("Location"), volta)) return falhar("Allow redirecionou para fora do loopback");
  auto fim = buscar(volta);
  if (!fim) return falhar("o launcher nao respondeu no loopback");
  std::cerr << "navegador: Allow; o launcher respondeu " << fim->status << std::endl;
  return fim->status == 200 ? 0 : 1;
}
