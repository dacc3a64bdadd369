/*
 * Registers two commands in the core's table: one passes text from the screen through a limiter
 * into the log, the other creates the log folder if needed and has the shell open it.
 */
#include "nucleo/comandos_do_registro.hpp"

#include "plataforma/relogio.hpp"
#include "registro/limitador_da_tela.hpp"
#include "registro/registro.hpp"

namespace orvan {

void registrar_comandos_do_registro(Nucleo& nucleo) {
  // Held by shared pointer and captured by value, so one limiter keeps its state from call to call
  // after this function returns.
  auto limitador = std::make_shared<LimitadorDaTela>();
  nucleo.comandos.registrar("registrar_da_tela", [limitador](const Argumentos& args) {
    auto texto = args.texto("texto");
    if (!texto) return Resposta::do_casco(texto.erro());
    // A refused message still answers ok, so the screen is not told about it.
    if (auto descartadas = limitador->aceitar(plataforma::agora_monotonico()))
      registrar(mensagem_da_tela(*texto, *descartadas));
    return Resposta::ok(nullptr);
  });

  nucleo.comandos.registrar("abrir_pasta_do_registro", [](const Argumentos& args) {
    auto pasta = registro_do_processo().pasta();
    if (!pasta) {
      registrar("[registro] pedido para abrir a pasta, e ela nao e conhecida");
      return Resposta::ok(false);
    }
    std::error_code ec;
    std::filesystem::create_directories(*pasta, ec);
    // An existing folder leaves the error code clear.
    if (ec) {
      registrar("[registro] nao criei " + pasta->string() + ": " + ec.message());
      return Resposta::ok(false);
    }
    if (auto aberta = args.casco().abrir(pasta->string()); !aberta) {
      registrar("[registro] a pasta " + pasta->string() + " nao abriu: " + aberta.erro());
      return Resposta::ok(false);
    }
    return Resposta::ok(true);
  });
}

}  // namespace orvan
