#pragma once
// The account commands (entrar, sessao, sair, reenviar_confirmacao) and the
// portal's web pages in the browser (abrir_cadastro, abrir_esqueci_senha).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/nucleo.hpp"
#include "portal/cofre.hpp"
#include "portal/conta.hpp"
#include "portal/contrato.hpp"

namespace orvan {

// What the commands work with; tests build their own.
struct AmbienteDoPortal {
  std::string origem;  // the build setting ORVAN_PORTAL
  std::shared_ptr<Cofre> cofre;
  std::chrono::milliseconds limite = kLimiteDoPortal;
  std::chrono::milliseconds limite_da_sessao = kLimiteDaSessao;
  std::function<std::string()> idioma;  // "pt", "en" or "es"
};

Resultado<Conta, FalhaDoPortal> entrar(const AmbienteDoPortal& a, std::string_view email, const std::string& senha);
// Nothing when no valid session is stored.
Resultado<std::optional<Conta>, FalhaDoPortal> sessao(const AmbienteDoPortal& a);
// The session check with a given cookie value, under `geracao` and time limit
// `limite` (sessao once the vault was read; Google sign-in after its exchange).
Resultado<std::optional<Conta>, FalhaDoPortal> conferir_sessao(const AmbienteDoPortal& a, const std::string& valor,
                                                               uint64_t geracao, std::chrono::milliseconds limite);
Feito<FalhaDoPortal> sair(const AmbienteDoPortal& a);
Feito<FalhaDoPortal> reenviar_confirmacao(const AmbienteDoPortal& a, std::string_view email, bool logado);

inline constexpr const char* kRotaDoCadastro = "/cadastro";
inline constexpr const char* kRotaEsqueciSenha = "/esqueci-senha";

// Opens `rota` of the portal with `abrir` (the shell's opener).
using Abridor = std::function<Feito<>(const std::string&)>;
Feito<FalhaDoPortal> abrir_pagina_do_portal(std::string_view origem, std::string_view rota, const Abridor& abrir);

void registrar_comandos_do_portal(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoPortal> ambiente);
// With the build's portal origin, the process vault and the game language.
void registrar_comandos_do_portal(Nucleo& nucleo);

}  // namespace orvan
