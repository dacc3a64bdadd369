#include "registro/panico.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "plataforma/arquivos.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/relogio.hpp"
#include "plataforma/sinais.hpp"
#include "registro/registro.hpp"

namespace orvan {

namespace {

std::terminate_handler g_anterior = nullptr;
// Only the first fatal event of the process writes a line; a signal raised by
// the default report (abort's SIGABRT), or by the hook itself failing, must
// not write a second one. Taken before anything else is done.
std::atomic_flag g_relatado = ATOMIC_FLAG_INIT;

void relatar(std::string_view mensagem, std::string_view onde) {
  std::string texto = "[panico] ";
  texto.append(mensagem).append(" (").append(onde).append(")");
  std::string linha = formatar_linha(plataforma::segundos_utc(), plataforma::id_do_processo(), texto);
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
  if (!g_relatado.test_and_set()) relatar(mensagem_da_excecao_atual(), "local desconhecido");
  if (g_anterior) g_anterior();
  std::abort();
}

// The signal path allocates nothing: the heap may be what failed (an abort
// from inside malloc) and the handler may run on its small spare stack. The
// message of each signal is written out when the hook is installed.
struct MensagemDoSinal {
  int sinal = 0;
  char texto[64] = {};
  size_t tamanho = 0;
};
MensagemDoSinal g_mensagens[std::size(plataforma::kSinaisDeFalha)];

void preparar_mensagens() {
  int i = 0;
  for (int s : plataforma::kSinaisDeFalha) {
    auto& m = g_mensagens[i++];
    m.sinal = s;
    const int n = std::snprintf(m.texto, sizeof m.texto, "[panico] sinal %d (local desconhecido)", s);
    m.tamanho = n > 0 ? static_cast<size_t>(n) : 0;
  }
}

void ao_sinal(int sinal) {
  if (!g_relatado.test_and_set()) {
    const MensagemDoSinal* m = nullptr;
    for (const auto& candidata : g_mensagens)
      if (candidata.sinal == sinal) m = &candidata;
    if (m) {
      static char linha[kTamanhoDoSelo + sizeof m->texto + 1];
      char selo[kTamanhoDoSelo];
      const size_t n_selo = formatar_selo(plataforma::segundos_utc(), plataforma::id_do_processo(), selo);
      std::memcpy(linha, selo, n_selo);
      std::memcpy(linha + n_selo, m->texto, m->tamanho);
      const size_t n = n_selo + m->tamanho;
      linha[n] = '\n';
      plataforma::escrever_no_stderr(std::string_view(linha, n + 1));
      registro_do_processo().gravar_no_sinal(linha, n, kEsperaDoPanico);
    }
  }
  plataforma::reenviar_com_acao_padrao(sinal);
}

}  // namespace

void instalar_gancho_de_panico() {
  // Installing twice must not make the hook its own predecessor.
  auto anterior = std::set_terminate(ao_terminar);
  if (anterior != ao_terminar) g_anterior = anterior;
  preparar_mensagens();
  plataforma::instalar_tratador_de_falhas(ao_sinal);
}

void panico(std::string_view mensagem, std::source_location onde) {
  if (!g_relatado.test_and_set()) {
    std::string_view arquivo = onde.file_name();
    if (auto barra = arquivo.find_last_of("/\\"); barra != std::string_view::npos) arquivo.remove_prefix(barra + 1);
    relatar(mensagem, std::string(arquivo) + ":" + std::to_string(onde.line()));
  }
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace orvan
