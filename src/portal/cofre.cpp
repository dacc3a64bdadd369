/*
 * Keeps the portal session in memory and in the credential store, and uses a generation counter to
 * stop superseded commands from changing it. A command obtains a generation before its request and
 * hands it back with the write or delete, which takes effect only while that number is still
 * current; desfazer_geracao goes instead by which generation did the writing. trava_ guards the
 * counter, the memory copy and the record of the last stored write, and it is held across store
 * writes and deletes but not across store reads.
 */
#include "portal/cofre.hpp"

#include <utility>

#include "base/texto_ascii.hpp"
#include "registro/registro.hpp"

namespace orvan {

namespace {

bool byte_aceito(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

}  // namespace

const char* nome_da_gravacao(GravacaoNoCofre g) {
  switch (g) {
    case GravacaoNoCofre::Feita:
      return "Feita";
    case GravacaoNoCofre::Superada:
      return "Superada";
    case GravacaoNoCofre::Falhou:
      return "Falhou";
  }
  return "Falhou";
}

std::string nome_da_gravacao(const std::optional<GravacaoNoCofre>& g) { return g ? nome_da_gravacao(*g) : "None"; }

std::optional<std::string> sessao_na_resposta(const std::vector<std::string>& set_cookie) {
  for (const std::string& valor : set_cookie) {
    bool limpo = true;
    // One byte outside tab and printable ASCII rules out the whole header value; the search goes
    // on with the next one.
    for (char c : valor) limpo = limpo && byte_aceito(static_cast<unsigned char>(c));
    if (!limpo) continue;
    std::string_view par(valor);
    // Attributes are cut off first: "orvan_conta=abc; Path=/" leaves "orvan_conta=abc" and yields
    // "abc". "orvan_conta=; Path=/" yields an empty string, which callers must tell apart from
    // nothing.
    par = par.substr(0, par.find(';'));
    const auto igual = par.find('=');
    if (igual == std::string_view::npos) continue;
    if (aparar_espacos(par.substr(0, igual)) != kCookieDaSessao) continue;
    return std::string(aparar_espacos(par.substr(igual + 1)));
  }
  return std::nullopt;
}

Cofre::Cofre(std::shared_ptr<Credenciais> credenciais, Registrador registrar)
    : credenciais_(std::move(credenciais)), registrar_(std::move(registrar)) {}

void Cofre::log(std::string_view linha) const {
  if (registrar_)
    registrar_(linha);
  else
    registrar(linha);
}

uint64_t Cofre::nova_geracao() {
  std::lock_guard trava(trava_);
  return ++geracao_atual_;
}

uint64_t Cofre::geracao_atual() {
  std::lock_guard trava(trava_);
  return geracao_atual_;
}

LeituraDaSessao Cofre::ler_sessao() {
  {
    std::lock_guard trava(trava_);
    if (copia_) return std::optional<std::string>(copia_->valor);
  }
  // Outside the lock: a read may run beside a write and see either side of it.
  auto lido = credenciais_->ler(kServicoDoCofre, kUsuarioDoCofre);
  if (!lido) {
    const FalhaDaCredencial& f = lido.erro();
    // An unavailable store reads as signed out; any other failure goes back as an error, so that
    // it is not mistaken for having no session.
    if (f.indisponivel) {
      log("[cofre] indisponivel: " + f.texto);
      return std::optional<std::string>();
    }
    log("[cofre] falha ao ler: " + f.texto);
    return erro(SessaoIlegivel{});
  }
  std::optional<std::string>& segredo = lido.valor();
  if (segredo && segredo->empty()) segredo.reset();
  return std::move(segredo);
}

std::optional<GravacaoNoCofre> Cofre::guardar_da_resposta(const std::vector<std::string>& set_cookie,
                                                          uint64_t geracao) {
  std::optional<std::string> valor = sessao_na_resposta(set_cookie);
  if (!valor) return std::nullopt;
  // This must stay ahead of the lock below: apagar_sessao takes trava_ itself, and a std::mutex
  // cannot be locked twice by one thread.
  if (valor->empty()) return apagar_sessao(geracao);  // the portal ended the session

  std::lock_guard trava(trava_);
  // If a command holds generation 3 and a newer sign-in has made 4 current, the write stops here
  // with memory and store untouched.
  if (geracao != geracao_atual_) {
    log("[cofre] uma entrada substituida quis gravar; ignorado");
    return GravacaoNoCofre::Superada;
  }
  copia_ = Copia{*valor, geracao};
  // The store is written under the lock so that no other write or delete can
  // come between the generation check and its effect.
  auto gravado = credenciais_->gravar(kServicoDoCofre, kUsuarioDoCofre, *valor);
  if (!gravado) {
    const FalhaDaCredencial& f = gravado.erro();
    log("[cofre] falha ao guardar: " + std::string(f.indisponivel ? "indisponivel: " : "") + f.texto);
    return GravacaoNoCofre::Falhou;  // the memory copy still serves this run
  }
  // Set only after the store accepted the write. After a failed write the earlier owner stays
  // recorded, since its entry was not replaced as far as the vault knows.
  geracao_gravada_ = geracao;
  return GravacaoNoCofre::Feita;
}

GravacaoNoCofre Cofre::apagar_sessao(uint64_t geracao) {
  std::lock_guard trava(trava_);
  if (geracao != geracao_atual_) {
    log("[cofre] uma entrada substituida quis apagar; ignorado");
    return GravacaoNoCofre::Superada;
  }
  // The memory copy goes first, so if the store delete then fails, the next ler_sessao goes to the
  // store and may find the old session again.
  copia_.reset();
  return apagar_do_armazenamento();
}

// Memory and store can belong to different generations. If 3 was stored and 4 then failed to
// store, undoing 3 deletes the stored entry and leaves the copy of 4, while undoing 4 drops only
// the copy.
GravacaoNoCofre Cofre::desfazer_geracao(uint64_t geracao) {
  std::lock_guard trava(trava_);
  GravacaoNoCofre resposta = GravacaoNoCofre::Superada;
  if (copia_ && copia_->geracao == geracao) {
    copia_.reset();
    resposta = GravacaoNoCofre::Feita;
  }
  // The store's outcome replaces the one from memory, so a failed delete is reported even when the
  // copy was dropped.
  if (geracao_gravada_ == geracao) resposta = apagar_do_armazenamento();
  return resposta;
}

GravacaoNoCofre Cofre::apagar_do_armazenamento() {
  auto apagado = credenciais_->apagar(kServicoDoCofre, kUsuarioDoCofre);
  // On a real failure geracao_gravada_ keeps its value, so a later desfazer_geracao for that
  // generation tries the delete again.
  if (!apagado && !apagado.erro().indisponivel) {
    log("[cofre] falha ao apagar: " + apagado.erro().texto);
    return GravacaoNoCofre::Falhou;
  }
  // Deleted, no entry, or no store to delete from: nothing is kept any more
  // that this launcher could read back.
  geracao_gravada_.reset();
  return GravacaoNoCofre::Feita;
}

std::shared_ptr<Cofre> cofre_do_processo() {
  static const std::shared_ptr<Cofre> cofre = std::make_shared<Cofre>(credenciais_do_sistema());
  return cofre;
}

}  // namespace orvan
