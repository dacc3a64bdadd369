#pragma once
// The command surface between page and core: twenty names, arguments by name
// and type, JSON results and errors.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/casco.hpp"
#include "nucleo/execucao.hpp"

namespace orvan {

inline constexpr std::array<std::string_view, 20> kNomesDosComandos = {"idioma_da_tela",
                                                                       "tela_pronta",
                                                                       "splash_pronto",
                                                                       "registrar_da_tela",
                                                                       "abrir_pasta_do_registro",
                                                                       "abrir_cadastro",
                                                                       "abrir_esqueci_senha",
                                                                       "entrar",
                                                                       "sessao",
                                                                       "sair",
                                                                       "reenviar_confirmacao",
                                                                       "entrar_com_google",
                                                                       "cancelar_google",
                                                                       "noticias",
                                                                       "estado",
                                                                       "atualizar_jogo",
                                                                       "ler_configuracao",
                                                                       "gravar_configuracao",
                                                                       "jogar",
                                                                       "jogo_aberto"};

// The outcome of a call: a result, the command's error value, or the
// shell's own text error (unknown command, bad argument).
struct Resposta {
  enum class Tipo { Ok, Erro, ErroDoCasco };
  Tipo tipo = Tipo::Ok;
  Json valor;  // for ErroDoCasco, a JSON string

  static Resposta ok(Json v) { return {Tipo::Ok, std::move(v)}; }
  static Resposta falha(Json v) { return {Tipo::Erro, std::move(v)}; }
  static Resposta do_casco(std::string texto) { return {Tipo::ErroDoCasco, Json(std::move(texto))}; }
};

// A page channel passed as an argument ("__CHANNEL__:7").
class Canal {
 public:
  Canal(Casco& casco, uint32_t numero) : casco_(&casco), numero_(numero) {}
  void enviar(const Json& mensagem) const { casco_->enviar_no_canal(numero_, mensagem); }
  uint32_t numero() const { return numero_; }

 private:
  Casco* casco_;
  uint32_t numero_;
};

// Arguments decoded by name and type; a failure is the shell's text error.
class Argumentos {
 public:
  Argumentos(std::string_view comando, const Json& objeto, Casco& casco)
      : comando_(comando), objeto_(objeto), casco_(casco) {}
  Resultado<std::string> texto(std::string_view nome) const;
  Resultado<bool> logico(std::string_view nome) const;
  Resultado<Canal> canal(std::string_view nome) const;
  Resultado<Json> objeto(std::string_view nome) const;
  Casco& casco() const { return casco_; }

 private:
  Resultado<const Json*> membro(std::string_view nome) const;
  std::string invalido(std::string_view nome, std::string_view esperado) const;
  std::string_view comando_;
  const Json& objeto_;
  Casco& casco_;
};

using Comando = std::function<Resposta(const Argumentos&)>;

// Name -> command. A name from the table with no command registered yet
// answers like an unknown one.
class TabelaDeComandos {
 public:
  void registrar(std::string_view nome, Comando comando);
  const Comando* achar(std::string_view nome) const;

 private:
  std::map<std::string, Comando, std::less<>> comandos_;
};

// Starts the named command as a task and hands its answer to `responder`,
// which may run on any thread. Never throws.
void despachar(const TabelaDeComandos& tabela, Execucao& execucao, Casco& casco, std::string nome, Json argumentos,
               std::function<void(Resposta)> responder);

// A request's whole text, read once by the strict reader; each shell then
// takes its own members (name, id, arguments) from `objeto`. A member given
// twice, anywhere in it, refuses the call (last-wins would run a command with
// arguments the page did not mean), but the object still comes back, the
// later member winning, so the shell can tell which call it refuses:
// `recusa` is then the shell's text with the reader's message. An error for
// a text that does not parse (nesting too deep included) or is not an object,
// and for one too long to read (the reader's refusal, with no object to tell
// which call it was).
struct ObjetoDoPedido {
  Json objeto;
  std::optional<std::string> recusa;
};
Resultado<ObjetoDoPedido> ler_objeto_do_pedido(std::string_view texto);

// Shell error texts.
std::string comando_desconhecido(std::string_view nome);

}  // namespace orvan
