#pragma once
// The signed-in account as the page sees it, and the portal replies that carry it.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "nucleo/leitura_de_registros.hpp"

namespace orvan {

struct Conta {
  std::string email;
  std::string short_;  // "short" in JSON
  bool pending = false;
  bool passwordInvalidated = false;
  bool naoGuardada = false;
  bool operator==(const Conta&) const = default;
};

// Reply of POST /api/auth/login.
struct RespostaLogin {
  bool pending = false;
};

// Reply of GET /api/session; an absent `user` counts as null.
struct RespostaSessao {
  std::optional<Conta> user;
};

void declarar_membros(leitura::Membros& m, Conta& c);
void declarar_membros(leitura::Membros& m, RespostaLogin& r);
void declarar_membros(leitura::Membros& m, RespostaSessao& r);

// Members in declared order.
Json para_json(const Conta& c);

// "ana@…" for "ana@exemplo.com"; "" without an at sign.
std::string forma_curta(std::string_view email);

// Unicode white space removed from both ends.
std::string aparar_unicode(std::string_view texto);

}  // namespace orvan
