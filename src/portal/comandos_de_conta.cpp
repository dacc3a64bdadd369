// entrar, sessao, sair and reenviar_confirmacao.
#include "portal/comandos_do_portal.hpp"

namespace orvan {

namespace {

// With the replace handler, invalid UTF-8 in a field becomes U+FFFD; the default handler would
// throw.
std::string corpo_json(Json j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Keeps a missing cookie apart from a write that was tried: "None" against "Some(Superada)" or
// "Some(Falhou)".
std::string nome_da_saida(const std::optional<GravacaoNoCofre>& g) {
  return g ? "Some(" + std::string(nome_da_gravacao(*g)) + ")" : "None";
}

}  // namespace

// Signs in and offers the reply's cookie to the vault. The new generation is taken before anything
// can fail, so even an attempt that ends at a bad address cancels the pending writes of older
// commands. A cookie that could not be kept does not fail the sign-in: the account is returned
// with its last field set to true.
Resultado<Conta, FalhaDoPortal> entrar(const AmbienteDoPortal& a, std::string_view email_dado,
                                       const std::string& senha) {
  const std::string email = aparar_unicode(email_dado);
  // From here on the vault ignores writes of any older command.
  const uint64_t geracao = a.cofre->nova_geracao();

  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, "/api/auth/login", "rota de login invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(cliente.erro());

  Json corpo = Json::object();
  corpo["email"] = email;
  // Only the email is trimmed; the password goes as given.
  corpo["password"] = senha;
  auto resposta =
      enviar_ao_portal(*cliente, PedidoAoPortal{"POST", *url, std::nullopt, corpo_json(std::move(corpo))}, "login");
  if (!resposta) return erro(resposta.erro());

  // The cookie is offered before the status is looked at.
  const auto gravacao = a.cofre->guardar_da_resposta(resposta->set_cookie, geracao);
  // The reply is moved away here, so its Set-Cookie values have to be read before this line.
  auto conferida = conferir_resposta(std::move(resposta).valor(), "login");
  if (!conferida) return erro(conferida.erro());
  auto login = ler_registro<RespostaLogin>(*conferida, "login");
  if (!login) return erro(login.erro());

  // An empty optional never equals Feita, so a reply without the cookie, a superseded write and a
  // store failure all count as not kept.
  const bool guardada = gravacao == GravacaoNoCofre::Feita;
  if (!guardada) registrar("[portal] login: entrou, e a sessao nao ficou no cofre (" + nome_da_saida(gravacao) + ")");
  return Conta{email, forma_curta(email), login->pending, false, !guardada};
}

Resultado<std::optional<Conta>, FalhaDoPortal> sessao(const AmbienteDoPortal& a) {
  // Taken before the session is read. If a sign-in starts in between, this command still holds the
  // older number and the vault ignores its writes; in the reverse order, an old session could be
  // paired with the new generation and overwrite the new cookie.
  const uint64_t geracao = a.cofre->geracao_atual();
  auto lida = a.cofre->ler_sessao();
  if (!lida) return erro(FalhaDoPortal::do_cofre());
  // The outer result tells whether the vault could be read, the inner optional whether it held a
  // session; an empty one means signed out, and no request is made.
  if (!*lida) return std::optional<Conta>();
  return conferir_sessao(a, **lida, geracao, a.limite_da_sessao);
}

// Asks the portal whose session `valor` is. `geracao` must have been obtained no later than
// `valor` was read, because both the renewal and the delete below rely on it. The answer is an
// account, nothing when the portal knows no user for the session, or a failure.
Resultado<std::optional<Conta>, FalhaDoPortal> conferir_sessao(const AmbienteDoPortal& a, const std::string& valor,
                                                               uint64_t geracao, std::chrono::milliseconds limite) {
  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, "/api/session", "rota de sessao invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(limite);
  if (!cliente) return erro(cliente.erro());

  auto resposta = enviar_ao_portal(*cliente, PedidoAoPortal{"GET", *url, valor, std::nullopt}, "sessao");
  if (!resposta) return erro(resposta.erro());
  // A renewed cookie is kept.
  (void)a.cofre->guardar_da_resposta(resposta->set_cookie, geracao);
  // A refused session (401) fails here and stays stored.
  auto conferida = conferir_resposta(std::move(resposta).valor(), "sessao");
  if (!conferida) return erro(conferida.erro());
  auto registro = ler_registro<RespostaSessao>(*conferida, "sessao");
  if (!registro) return erro(registro.erro());
  // Only a reply that passed the checks and names no user clears the vault; transport and status
  // failures return earlier and leave the session for another try. The delete also removes a
  // cookie renewed just above, as both use the same generation, but spares one from a newer
  // sign-in.
  if (!registro->user) {
    registrar("[portal] sessao: o portal nao reconhece a sessao guardada");
    (void)a.cofre->apagar_sessao(geracao);
    return std::optional<Conta>();
  }
  return std::move(registro->user);
}

// Signs out locally first and tells the portal afterwards, so an unreachable portal cannot keep
// the player signed in.
Feito<FalhaDoPortal> sair(const AmbienteDoPortal& a) {
  // A sign-in still in flight can no longer write its cookie.
  const uint64_t geracao = a.cofre->nova_geracao();
  // Read before the delete, because the logout request still needs the cookie value.
  auto lida = a.cofre->ler_sessao();
  // An unreadable vault counts as no value: the delete is still tried, but the portal is not told.
  std::optional<std::string> valor = lida ? *lida : std::nullopt;
  // Superada only means a newer command took over: signed out all the same.
  if (a.cofre->apagar_sessao(geracao) == GravacaoNoCofre::Falhou) return erro(FalhaDoPortal::do_cofre());
  if (!valor) return feito;

  auto origem = endereco_do_portal(a.origem);
  // The local part is over by now, so a bad address still answers as done.
  if (!origem) return feito;
  auto url = origem->juntar("/api/auth/logout");
  if (!url) return feito;
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(cliente.erro());
  // Whatever the portal answers is dropped unread.
  auto resposta = cliente->enviar(PedidoAoPortal{"POST", *url, std::move(valor), std::nullopt});
  if (!resposta) registrar("[portal] sair: o portal nao soube da saida: " + texto_do_erro(resposta.erro()));
  return feito;
}

// Asks for the confirmation email again. It uses the current generation without starting a new
// one, so it does not cancel a sign-in in flight; a later entrar or sair makes its own cookie
// write void instead.
Feito<FalhaDoPortal> reenviar_confirmacao(const AmbienteDoPortal& a, std::string_view email_dado, bool logado) {
  const std::string email = aparar_unicode(email_dado);
  const uint64_t geracao = a.cofre->geracao_atual();

  auto origem = endereco_do_portal(a.origem);
  if (!origem) return erro(origem.erro());
  auto url = juntar_rota(*origem, "/api/auth/resend", "rota de reenvio invalida");
  if (!url) return erro(url.erro());
  auto cliente = cliente_do_portal(a.limite);
  if (!cliente) return erro(cliente.erro());

  Json corpo = Json::object();
  corpo["email"] = email;
  corpo["locale"] = a.idioma ? a.idioma() : std::string("en");
  // The vault is read only for a signed-in player; without a value the request goes without the cookie.
  std::optional<std::string> sessao_guardada;
  // A failed read is not reported here, since the request can go out without a session.
  if (logado)
    if (auto lida = a.cofre->ler_sessao(); lida && *lida) sessao_guardada = **lida;

  auto resposta = enviar_ao_portal(
      *cliente, PedidoAoPortal{"POST", *url, std::move(sessao_guardada), corpo_json(std::move(corpo))}, "reenvio");
  if (!resposta) return erro(resposta.erro());
  (void)a.cofre->guardar_da_resposta(resposta->set_cookie, geracao);
  auto conferida = conferir_resposta(std::move(resposta).valor(), "reenvio");
  if (!conferida) return erro(conferida.erro());
  return feito;
}

}  // namespace orvan
