/*
 * Carries a page's call from text to answer: the text is parsed to an object, the name looked up,
 * and the command run as a task that reads its arguments by name and type. Failures of the
 * request, the name or an argument come back as error texts rather than exceptions. A task keeps
 * its own name and arguments but points at the table's command and the shell, so both must outlive
 * it.
 */
#include "nucleo/comandos.hpp"

#include <algorithm>
#include <charconv>

#include "nucleo/leitura_de_registros.hpp"

namespace orvan {

namespace {
constexpr std::string_view kPrefixoDoCanal = "__CHANNEL__:";
}

std::string comando_desconhecido(std::string_view nome) { return "comando " + std::string(nome) + " nao existe"; }

Resultado<ObjetoDoPedido> ler_objeto_do_pedido(std::string_view texto) {
  constexpr std::string_view kNaoObjeto = "pedido da pagina nao e um objeto JSON";
  auto lido = leitura::ler_json_mesmo_repetido(texto);
  if (!lido) {
    // Too long to be read at all is the reader's own refusal.
    if (lido.erro().categoria == leitura::Categoria::Io) return erro("pedido recusado: " + lido.erro().mensagem());
    return erro(std::string(kNaoObjeto));
  }
  if (!lido->valor.is_object()) return erro(std::string(kNaoObjeto));
  ObjetoDoPedido pedido{std::move(lido->valor), std::nullopt};
  if (lido->repetido) pedido.recusa = "pedido recusado: " + lido->repetido->mensagem();
  return pedido;
}

// The pointer leads into the caller's JSON and holds while that lives. A member given as null is
// found here and fails the type test of the typed readers.
Resultado<const Json*> Argumentos::membro(std::string_view nome) const {
  if (!objeto_.is_object()) return erro("argumentos do comando " + std::string(comando_) + " nao sao um objeto");
  auto it = objeto_.find(std::string(nome));
  if (it == objeto_.end())
    return erro("comando " + std::string(comando_) + " sem o argumento obrigatorio " + std::string(nome));
  return &*it;
}

std::string Argumentos::invalido(std::string_view nome, std::string_view esperado) const {
  return "argumento " + std::string(nome) + " invalido no comando " + std::string(comando_) + ": esperava " +
         std::string(esperado);
}

Resultado<std::string> Argumentos::texto(std::string_view nome) const {
  auto m = membro(nome);
  if (!m) return erro(std::move(m).erro());
  if (!(*m)->is_string()) return erro(invalido(nome, "texto"));
  return (*m)->get<std::string>();
}

Resultado<bool> Argumentos::logico(std::string_view nome) const {
  auto m = membro(nome);
  if (!m) return erro(std::move(m).erro());
  if (!(*m)->is_boolean()) return erro(invalido(nome, "booleano"));
  return (*m)->get<bool>();
}

Resultado<Json> Argumentos::objeto(std::string_view nome) const {
  auto m = membro(nome);
  if (!m) return erro(std::move(m).erro());
  if (!(*m)->is_object()) return erro(invalido(nome, "objeto"));
  return **m;
}

Resultado<Canal> Argumentos::canal(std::string_view nome) const {
  auto m = membro(nome);
  if (!m) return erro(std::move(m).erro());
  if (!(*m)->is_string()) return erro(invalido(nome, "canal"));
  const auto& s = (*m)->get_ref<const std::string&>();
  if (s.rfind(kPrefixoDoCanal, 0) != 0) return erro(invalido(nome, "canal"));
  std::string_view digitos = std::string_view(s).substr(kPrefixoDoCanal.size());
  uint32_t numero = 0;
  auto [fim, ec] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), numero);
  // "__CHANNEL__:7" gives 7. An empty rest, "7x" (reading stops before the end), "-1" (no sign for
  // an unsigned number) and "4294967296" (past 32 bits) are refused.
  if (digitos.empty() || ec != std::errc() || fim != digitos.data() + digitos.size())
    return erro(invalido(nome, "canal"));
  return Canal(casco_, numero);
}

void TabelaDeComandos::registrar(std::string_view nome, Comando comando) {
  // A second registration under the same name replaces the first.
  comandos_[std::string(nome)] = std::move(comando);
}

const Comando* TabelaDeComandos::achar(std::string_view nome) const {
  // A command registered under a name outside the fixed list is not found.
  if (std::find(kNomesDosComandos.begin(), kNomesDosComandos.end(), nome) == kNomesDosComandos.end()) return nullptr;
  auto it = comandos_.find(nome);
  return it == comandos_.end() ? nullptr : &it->second;
}

void despachar(const TabelaDeComandos& tabela, Execucao& execucao, Casco& casco, std::string nome, Json argumentos,
               std::function<void(Resposta)> responder) {
  const Comando* comando = tabela.achar(nome);
  if (!comando) {
    // Answered on the calling thread, before despachar returns; a known command answers from its
    // task.
    responder(Resposta::do_casco(comando_desconhecido(nome)));
    return;
  }
  execucao.lancar(
      [comando, &casco, nome = std::move(nome), argumentos = std::move(argumentos), responder = std::move(responder)] {
        // An exception escaping a command is a fault: it reaches std::terminate
        // and the panic hook, like any other panic.
        Argumentos args(nome, argumentos, casco);
        // args holds views of the name and arguments the task captured, so a command must copy
        // what it keeps beyond this call.
        Resposta r = (*comando)(args);
        responder(std::move(r));
      });
}

}  // namespace orvan
