#include "registro/panico.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/relogio.hpp"
#include "registro/registro.hpp"

namespace orvan {

namespace {

std::terminate_handler g_anterior = nullptr;
// Only the first fatal event of the process writes a line; a signal raised by
// the default report (abort's SIGABRT) must not write a second one.
std::atomic_flag g_relatado = ATOMIC_FLAG_INIT;

void relatar(const std::string& mensagem, const std::string& onde) {
  if (g_relatado.test_and_set()) return;
  std::string linha = formatar_linha(plataforma::segundos_utc(), plataforma::id_do_processo(),
                                     "[panico] " + mensagem + " (" + onde + ")");
  plataforma::escrever_no_stderr(linha + "\n");
  registro_do_processo().gravar_com_limite(linha, kEsperaDoPanico);
}

std::string mensagem_da_excecao_atual() {
  auto atual = std::current_exception();
  if (!atual) return "sem mensagem";
  try {
    std::rethrow_exception(atual);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "sem mensagem";
  } catch (...) {
    return "sem mensagem";
  }
}

void ao_terminar() {
  relatar(mensagem_da_excecao_atual(), "local desconhecido");
  if (g_anterior) g_anterior();
  std::abort();
}

void ao_sinal(int sinal) {
  // Not async-signal-safe in the strict sense; the process is ending anyway
  // and the line is worth more than the risk.
  relatar("sinal " + std::to_string(sinal), "local desconhecido");
  std::signal(sinal, SIG_DFL);
  std::raise(sinal);
}

}  // namespace

void instalar_gancho_de_panico() {
  // Installing twice must not make the hook its own predecessor.
  auto anterior = std::set_terminate(ao_terminar);
  if (anterior != ao_terminar) g_anterior = anterior;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, ao_sinal);
}

void panico(std::string_view mensagem, std::source_location onde) {
  std::string local = onde.file_name();
  if (auto barra = local.find_last_of("/\\"); barra != std::string::npos) local = local.substr(barra + 1);
  relatar(std::string(mensagem), local + ":" + std::to_string(onde.line()));
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace orvan
