// Drives the vault over the system credential store from a separate process,
// so the integration test can show that a session kept by one launcher run
// is read back by the next one. Never prints the session value: `ler` only
// compares it with the expected one.
//   orvan-cofre-teste gravar VALOR   -> exit 0 when the write was Feita
//   orvan-cofre-teste ler [VALOR]    -> exit 0 when it reads VALOR (or nothing)
//   orvan-cofre-teste apagar         -> exit 0 when the delete was Feita
#include <cstdio>
#include <string>
#include <string_view>

#include "portal/cofre.hpp"

using namespace orvan;

int main(int argc, char** argv) {
  const std::string_view acao = argc > 1 ? argv[1] : "";
  auto cofre = cofre_do_processo();
  if (acao == "gravar" && argc == 3) {
    const uint64_t g = cofre->nova_geracao();
    auto r = cofre->guardar_da_resposta(
        {"outro=1; Path=/", std::string("orvan_conta=") + argv[2] + "; Path=/; HttpOnly"}, g);
    std::printf("%s\n", nome_da_gravacao(r).c_str());
    return r == GravacaoNoCofre::Feita ? 0 : 1;
  }
  if (acao == "ler" && argc <= 3) {
    auto r = cofre->ler_sessao();
    const char* estado = !r ? "ilegivel" : !*r ? "nada" : argc == 3 && **r == argv[2] ? "igual" : "diferente";
    std::printf("%s\n", estado);
    return std::string_view(estado) == (argc == 3 ? "igual" : "nada") ? 0 : 1;
  }
  if (acao == "apagar" && argc == 2) {
    auto r = cofre->apagar_sessao(cofre->nova_geracao());
    std::printf("%s\n", nome_da_gravacao(r));
    return r == GravacaoNoCofre::Feita ? 0 : 1;
  }
  std::fprintf(stderr, "uso: orvan-cofre-teste gravar VALOR | ler [VALOR] | apagar\n");
  return 2;
}
