#pragma once
// The session vault: keeps the portal's session cookie for this run (memory
// copy) and for the next ones (the system credential store). Generations
// decide which of several in-flight portal commands may still write.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "plataforma/credenciais.hpp"

namespace orvan {

// The portal's session cookie.
inline constexpr std::string_view kCookieDaSessao = "orvan_conta";
// The credential-store entry that holds the session between runs.
inline constexpr std::string_view kServicoDoCofre = "com.orvan.launcher";
inline constexpr std::string_view kUsuarioDoCofre = "sessao-portal";

// Outcome of a write or a delete.
enum class GravacaoNoCofre {
  Feita,     // done
  Superada,  // the generation is no longer current (or owns nothing); nothing was done
  Falhou,    // the credential store failed; the line was written
};

// "Feita", "Superada" or "Falhou" (as they appear in log lines).
const char* nome_da_gravacao(GravacaoNoCofre g);
// "Feita"/"Superada"/"Falhou", or "None" when a write found no session cookie.
std::string nome_da_gravacao(const std::optional<GravacaoNoCofre>& g);

// The session could not be read from the credential store (callers answer
// with `cofre` true).
struct SessaoIlegivel {};

// The session value, nothing (signed out), or unreadable (error side).
using LeituraDaSessao = Resultado<std::optional<std::string>, SessaoIlegivel>;

// The session cookie among a reply's Set-Cookie header values (raw bytes, in
// order): the first well-formed "orvan_conta" value, trimmed; may be empty
// (the portal cleared the session). Nothing when no value names the cookie.
std::optional<std::string> sessao_na_resposta(const std::vector<std::string>& set_cookie);

class Cofre {
 public:
  using Registrador = std::function<void(std::string_view)>;

  // `registrar` defaults to the process log; tests pass their own.
  explicit Cofre(std::shared_ptr<Credenciais> credenciais, Registrador registrar = {});

  // Current generation + 1, stored as current.
  uint64_t nova_geracao();
  uint64_t geracao_atual();

  // Memory copy if any, else the stored secret (not copied to memory).
  LeituraDaSessao ler_sessao();

  // `set_cookie`: the reply's Set-Cookie header values, raw, in order.
  // Nothing when the reply carries no session cookie (vault untouched).
  std::optional<GravacaoNoCofre> guardar_da_resposta(const std::vector<std::string>& set_cookie, uint64_t geracao);

  GravacaoNoCofre apagar_sessao(uint64_t geracao);

  // Drops what this generation kept (memory copy and/or stored entry),
  // whatever the current generation is.
  GravacaoNoCofre desfazer_geracao(uint64_t geracao);

 private:
  GravacaoNoCofre apagar_do_armazenamento();  // under trava_
  void log(std::string_view linha) const;

  std::shared_ptr<Credenciais> credenciais_;
  Registrador registrar_;

  struct Copia {
    std::string valor;
    uint64_t geracao;  // the generation that kept it
  };

  std::mutex trava_;
  uint64_t geracao_atual_ = 0;
  std::optional<Copia> copia_;  // memory copy of the session
  // The generation whose write last reached the store; none at start and
  // after a delete (kept apart from 0, a generation a command may write under).
  std::optional<uint64_t> geracao_gravada_;
};

// The one vault of this process, over the system credential store, made on
// first use. Portal, Google sign-in and play all reach the same instance.
std::shared_ptr<Cofre> cofre_do_processo();

}  // namespace orvan
