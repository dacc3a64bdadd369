// orvan-teste-panico MODO PASTA: sets the log folder, installs the fatal-error
// hook and then fails in the way MODO names.
#include "registro/panico.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "plataforma/fios.hpp"
#include "registro/registro.hpp"

namespace {

// Runs off the end of the stack: the array keeps each frame large, the use
// after the call keeps the compiler from making it a loop, and the flag
// (never set) keeps it from calling the recursion infinite.
volatile bool g_parar = false;

int recursao_sem_fim(int n) {
  if (g_parar) return n;
  volatile char quadro[1024];
  quadro[0] = static_cast<char>(n);
  return recursao_sem_fim(n + 1) + quadro[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string modo = argv[1];
  orvan::registro_do_processo().definir_pasta(argv[2]);
  orvan::instalar_gancho_de_panico();

  if (modo == "panico") orvan::panico("quebrou de proposito");
  if (modo == "preso") {
    // Another thread takes the log's mutex and never gives it back.
    std::atomic<bool> preso{false};
    std::thread([&] {
      orvan::registro_do_processo().trava_para_testes().lock();
      preso = true;
      preso.notify_all();
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }).detach();
    preso.wait(false);
    orvan::panico("quebrou com o registro preso");
  }
  if (modo == "excecao") {
    std::thread([] { throw std::runtime_error("excecao sem dono"); }).join();
  }
  if (modo == "terminar") std::terminate();
  if (modo == "sinal") std::raise(SIGSEGV);
  if (modo == "abortar") std::abort();
  if (modo == "alocador") {
    // Corrupts the allocator so that every later malloc of up to 1 KiB aborts
    // from inside malloc: each size's cache list is made to point at address
    // 1 (glibc hides the link as link ^ (slot address >> 12)). A hook that
    // allocates aborts again inside itself.
    for (size_t n = 16; n <= 1024; n += 16) {
      void* volatile a = std::malloc(n);
      void* volatile b = std::malloc(n);
      std::free(a);
      std::free(b);
      auto* ligacao = static_cast<uintptr_t*>(b);
      *ligacao = (reinterpret_cast<uintptr_t>(ligacao) >> 12) ^ 1;
      void* volatile de_volta = std::malloc(n);  // b again; the list now starts at 1
      (void)de_volta;
    }
    void* volatile p = std::malloc(24);
    (void)p;
  }
  if (modo == "pilha") return recursao_sem_fim(0);
  if (modo == "pilha-em-fio") {
    // The same overflow on a thread the launcher starts, never the main one.
    int n = 0;
    orvan::plataforma::novo_fio([&n] { n = recursao_sem_fim(0); }).join();
    return n;
  }
  return 3;
}
