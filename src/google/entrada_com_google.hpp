#pragma once
// Google sign-in through the system browser: authorisation code with PKCE,
// the browser's return on a loopback port, the exchange at the portal and
// the session check; and its cancellation from the page.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configuracao/idioma_do_jogo.hpp"
#include "google/ouvinte.hpp"
#include "google/tentativas.hpp"
#include "nucleo/nucleo.hpp"
#include "portal/comandos_do_portal.hpp"

namespace orvan::google {

// Reply of GET /api/auth/google/desktop.
struct RespostaIdDoGoogle {
  std::string clientId;
};
// Reply of POST /api/auth/google/desktop.
struct RespostaGoogle {
  bool passwordInvalidated = false;
};
void declarar_membros(leitura::Membros& m, RespostaIdDoGoogle& r);
void declarar_membros(leitura::Membros& m, RespostaGoogle& r);

// What the commands work with; tests build their own.
struct AmbienteDoGoogle {
  AmbienteDoPortal portal;  // origin, vault, time limit
  std::string google;       // the build setting ORVAN_GOOGLE: Google's sign-in host
  std::shared_ptr<Tentativas> tentativas = std::make_shared<Tentativas>();
  PrazosDoGoogle prazos;
  std::function<configuracao::IdiomaDoJogo()> idioma;  // picks the reply page
};

// A Conta, nothing when the sign-in was not completed (cancelled, timed out,
// refused in the browser), or the failure. `abrir`: the shell's opener.
Resultado<std::optional<Conta>, FalhaDoPortal> entrar_com_google(const AmbienteDoGoogle& a, const Abridor& abrir);
// Cancels every attempt started so far; the vault ignores their cookies.
void cancelar_google(const AmbienteDoGoogle& a);

void registrar_comandos_do_google(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoGoogle> ambiente);
// With the build's portal origin and Google host, the process vault and the game language.
void registrar_comandos_do_google(Nucleo& nucleo);

}  // namespace orvan::google
