// orvan-teste-panico MODO PASTA: sets the log folder, installs the fatal-error
// hook and then fails in the way MODO names.
#include "registro/panico.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "registro/registro.hpp"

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
  return 3;
}
