#include "plataforma/ambiente.hpp"

#include <unistd.h>  // environ (_GNU_SOURCE)

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orvan::plataforma {

namespace {

struct Anotada {
  std::string nome;
  std::string valor;  // the launcher's
  std::optional<std::string> do_usuario;
};

// Written only before other threads start, read only after: thread creation
// orders the two.
std::vector<Anotada>& anotadas() {
  static std::vector<Anotada> lista;
  return lista;
}

// A value that is no longer the launcher's is nobody else's business here:
// nothing changes these after the start, so only a test would see this.
bool ainda_do_launcher(const Anotada& a) {
  const char* agora = std::getenv(a.nome.c_str());
  return agora && a.valor == agora;
}

}  // namespace

bool variavel_so_do_launcher(const char* nome, const char* valor, bool trocar_vazia) {
  auto& lista = anotadas();
  for (auto a = lista.begin(); a != lista.end(); ++a) {
    if (a->nome != nome) continue;
    if (ainda_do_launcher(*a)) return true;  // set here already
    lista.erase(a);
    break;
  }
  const char* antes = std::getenv(nome);
  if (antes && (*antes || !trocar_vazia)) return false;
  std::optional<std::string> do_usuario;
  if (antes) do_usuario = antes;
  if (setenv(nome, valor, 1) != 0) return false;
  lista.push_back({nome, valor, std::move(do_usuario)});
  return true;
}

std::vector<VariavelSoDoLauncher> variaveis_so_do_launcher() {
  std::vector<VariavelSoDoLauncher> r;
  for (const Anotada& a : anotadas())
    if (ainda_do_launcher(a)) r.push_back({a.nome, a.do_usuario});
  return r;
}

void esquecer_variaveis_so_do_launcher() { anotadas().clear(); }

std::vector<std::string> ambiente_dos_filhos() {
  const auto so_do_launcher = variaveis_so_do_launcher();
  std::vector<std::string> r;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entrada(*e);
    const std::string_view nome = entrada.substr(0, entrada.find('='));
    bool tirar = false;
    for (const auto& v : so_do_launcher) tirar = tirar || v.nome == nome;
    if (!tirar) r.emplace_back(entrada);
  }
  for (const auto& v : so_do_launcher)
    if (v.do_usuario) r.push_back(v.nome + "=" + *v.do_usuario);
  return r;
}

}  // namespace orvan::plataforma
