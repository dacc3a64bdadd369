// orvan-nucleo-jogo: orvan-nucleo composed with the game's start hooks of
// ganchos_do_jogo.hpp, which only this test build has.
#include "executaveis/nucleo_sem_tela.hpp"
#include "ganchos_do_jogo.hpp"
#include "plataforma/processos.hpp"

int main(int argc, char** argv) {
  auto argumentos = orvan::plataforma::argumentos_do_programa(argc, argv);
  auto ganchos = orvan::teste::tirar_ganchos_do_jogo(argumentos);
  orvan::rodar_o_nucleo_sem_tela(argumentos, [&ganchos](orvan::AjustesDoProcesso& ajustes) {
    ajustes.antes_de_abrir_o_jogo = ganchos.antes_de_abrir;
    ajustes.antes_do_bilhete = ganchos.antes_do_bilhete;
  });
}
