// The portal commands in the command table, and the portal's pages in the browser.
#include "portal/comandos_do_portal.hpp"

#include "configuracao/idioma_do_jogo.hpp"
#include "portal/noticias.hpp"

namespace orvan {

// Checks the origin, resolves the route against it and only then calls abrir, so a bad origin or
// route ends the call before the browser is involved.
Feito<FalhaDoPortal> abrir_pagina_do_portal(std::string_view origem_dada, std::string_view rota, const Abridor& abrir) {
  auto origem = endereco_do_portal(origem_dada);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, rota, "rota invalida");
  if (!url) return erro(url.erro());
  const std::string endereco = url->texto();
  if (auto aberto = abrir(endereco); !aberto) {
    // The opener's own error text goes to the log alone; the caller gets just the navegador flag.
    // The two earlier returns write nothing here because endereco_do_portal and juntar_rota log
    // their own failures.
    registrar("[navegador] " + endereco + " nao abriu: " + aberto.erro());
    return erro(FalhaDoPortal::de_navegador());
  }
  return feito;
}

namespace {

// r only decides between success and failure. The reply's value is valor, so commands with nothing
// to report pass nullptr, which becomes JSON null.
template <class T>
Resposta responder(const Resultado<T, FalhaDoPortal>& r, Json valor) {
  return r ? Resposta::ok(std::move(valor)) : Resposta::falha(para_json(r.erro()));
}

}  // namespace

// Each handler captures its own copy of the shared pointer, so the environment lives as long as a
// registered handler does.
void registrar_comandos_do_portal(TabelaDeComandos& tabela, std::shared_ptr<const AmbienteDoPortal> ambiente) {
  tabela.registrar("entrar", [ambiente](const Argumentos& args) {
    auto email = args.texto("email");
    // A bad argument is answered through do_casco with the argument reader's error, while a portal
    // failure goes through falha as a FalhaDoPortal object.
    if (!email) return Resposta::do_casco(email.erro());
    auto senha = args.texto("senha");
    if (!senha) return Resposta::do_casco(senha.erro());
    auto conta = entrar(*ambiente, *email, *senha);
    return conta ? Resposta::ok(para_json(*conta)) : Resposta::falha(para_json(conta.erro()));
  });

  tabela.registrar("sessao", [ambiente](const Argumentos&) {
    auto conta = sessao(*ambiente);
    if (!conta) return Resposta::falha(para_json(conta.erro()));
    // The result has two layers: the outer one is the failure handled above, the inner one says
    // whether somebody is signed in. No session is therefore a success carrying null.
    return Resposta::ok(*conta ? para_json(**conta) : Json(nullptr));
  });

  tabela.registrar("sair", [ambiente](const Argumentos&) { return responder(sair(*ambiente), nullptr); });

  tabela.registrar("reenviar_confirmacao", [ambiente](const Argumentos& args) {
    auto email = args.texto("email");
    if (!email) return Resposta::do_casco(email.erro());
    auto logado = args.logico("logado");
    if (!logado) return Resposta::do_casco(logado.erro());
    return responder(reenviar_confirmacao(*ambiente, *email, *logado), nullptr);
  });

  tabela.registrar("noticias", [ambiente](const Argumentos&) {
    auto n = noticias(*ambiente);
    return n ? Resposta::ok(para_json(*n)) : Resposta::falha(para_json(n.erro()));
  });

  tabela.registrar("estado", [ambiente](const Argumentos&) {
    auto e = estado(*ambiente);
    return e ? Resposta::ok(para_json(*e)) : Resposta::falha(para_json(e.erro()));
  });

  for (auto [nome, rota] :
       {std::pair{"abrir_cadastro", kRotaDoCadastro}, std::pair{"abrir_esqueci_senha", kRotaEsqueciSenha}}) {
    tabela.registrar(nome, [ambiente, rota](const Argumentos& args) {
      Casco& casco = args.casco();
      // The opener may hold casco by reference because abrir_pagina_do_portal calls it before
      // returning and does not keep it.
      auto aberta =
          abrir_pagina_do_portal(ambiente->origem, rota, [&casco](const std::string& url) { return casco.abrir(url); });
      return responder(aberta, nullptr);
    });
  }
}

void registrar_comandos_do_portal(Nucleo& nucleo) {
  auto ambiente = std::make_shared<AmbienteDoPortal>();
  ambiente->origem = nucleo.definicoes.portal;
  ambiente->cofre = cofre_do_processo();
  // A function rather than a stored string, so the language is looked up at each use instead of
  // being fixed at registration.
  ambiente->idioma = [] { return std::string(configuracao::codigo_do_idioma_do_jogo()); };
  registrar_comandos_do_portal(nucleo.comandos, std::move(ambiente));
}

}  // namespace orvan
