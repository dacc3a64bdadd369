#pragma once
// The demo portal: three accounts, sign-in with a failure limit, sessions in
// the cookie "orvan_conta", sign-out, confirmation resend, one-time game
// tickets and the stand-in game's confirmation of them. Everything lives in
// memory and ends with the process.
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace orvan::demo {

enum class SituacaoDaConta { ativa, pendente, suspensa };

struct ContaDemo {
  std::string email;
  std::string senha;
  SituacaoDaConta situacao;
};

// The accounts printed at start.
const std::vector<ContaDemo>& contas_do_demo();

struct RegrasDoPortal {
  int falhas_ate_o_bloqueio = 5;
  std::chrono::seconds bloqueio{30};
  std::chrono::seconds validade_do_bilhete{60};
  std::chrono::seconds intervalo_do_reenvio{60};
};

class PortalDemo {
 public:
  explicit PortalDemo(RegrasDoPortal regras) : regras_(regras) {}
  void montar(httplib::Server& servidor);

  // A new session for `email` (the Google path opens one too); its value.
  std::string abrir_sessao(const std::string& email);

 private:
  using Relogio = std::chrono::steady_clock;
  struct Bilhete {
    std::string email;
    Relogio::time_point expira;
    bool usado = false;
  };
  struct Tentativas {
    int falhas = 0;
    Relogio::time_point bloqueado_ate{};
  };

  RegrasDoPortal regras_;
  std::mutex trava_;
  std::map<std::string, std::string> sessoes_;  // value -> e-mail
  std::map<std::string, Bilhete> bilhetes_;
  std::map<std::string, Tentativas> tentativas_;               // by e-mail
  std::map<std::string, Relogio::time_point> ultimo_reenvio_;  // by e-mail
};

}  // namespace orvan::demo
