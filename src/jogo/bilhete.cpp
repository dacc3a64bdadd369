/*
 * Maps the ticket reply's JSON members to its fields and checks a ticket byte by byte against
 * plain ASCII ranges, so the locale plays no part and an accented letter is refused.
 */
#include "jogo/bilhete.hpp"

namespace orvan::jogo {

void declarar_membros(leitura::Membros& m, RespostaBilhete& r) {
  m.obrigatorio("ticket", r.ticket);
  m.opcional("expiresInSeconds", r.expiresInSeconds);
}

bool bilhete_cabe(std::string_view bilhete) {
  if (bilhete.empty() || bilhete.size() > kMaiorBilhete) return false;
  for (char c : bilhete) {
    const bool permitido =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!permitido) return false;
  }
  return true;
}

}  // namespace orvan::jogo
