// orvan-nucleo: the launcher's core behind a shell without windows.
#include "executaveis/nucleo_sem_tela.hpp"
#include "plataforma/processos.hpp"

int main(int argc, char** argv) {
  orvan::rodar_o_nucleo_sem_tela(orvan::plataforma::argumentos_do_programa(argc, argv));
}
