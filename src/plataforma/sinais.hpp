#pragma once
// Fatal signals, and the few calls a handler of them may make: no allocation,
// no locks, only what POSIX lists as async-signal-safe.
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace orvan::plataforma {

// The signals that end the process with a fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT; a structured exception on Windows).
using TratadorDeFalha = void (*)(int sinal);
// The numbers a TratadorDeFalha may receive. Windows has no SIGBUS: a
// misaligned access there arrives as SIGSEGV.
inline constexpr int kSinaisDeFalha[] = {SIGSEGV,
#ifdef SIGBUS
                                         SIGBUS,
#endif
                                         SIGFPE, SIGILL, SIGABRT};
// Runs `tratador` on each of them, on a stack of its own for the calling
// thread, so a stack overflow on that thread still reaches it.
void instalar_tratador_de_falhas(TratadorDeFalha tratador);
// On any other thread: the room the handler needs after a stack overflow on
// that thread (an alternate signal stack; on Windows the stack guarantee),
// for as long as this lives. Threads started with novo_fio (fios.hpp) hold one.
class PilhaDoTratador {
 public:
  PilhaDoTratador();
  ~PilhaDoTratador();
  PilhaDoTratador(const PilhaDoTratador&) = delete;
  PilhaDoTratador& operator=(const PilhaDoTratador&) = delete;

 private:
  char* memoria_ = nullptr;
};
// Puts back the system's action for `sinal` and raises it again; it takes
// effect when the handler returns, and ends the process.
void reenviar_com_acao_padrao(int sinal);

// For a handler: the same steps as the ordinary calls, on plain C strings.
// (Standard error: escrever_no_stderr of arquivos.hpp is safe here already.)
// Creates `pasta` and missing parents; 0 or the system's error number.
int criar_pastas_no_sinal(const char* pasta);
// The size of a file, or -1 when it cannot be looked at.
int64_t tamanho_no_sinal(const char* arquivo);
bool renomear_no_sinal(const char* de, const char* para);
// Appends in one write, creating the file; 0 or the system's error number.
int acrescentar_no_sinal(const char* arquivo, const char* dados, size_t tamanho);
// The system's text for an error number (a constant string).
const char* texto_do_erro_no_sinal(int codigo);
void pausar_no_sinal(std::chrono::milliseconds pausa);

}  // namespace orvan::plataforma
