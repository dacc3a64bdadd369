// orvan-nucleo: the launcher's core behind a shell without windows.
#include <cstdlib>
#include <iostream>

#include "casco_sem_tela/casco_sem_tela.hpp"
#include "executaveis/composicao.hpp"
#include "nucleo/iniciar.hpp"
#include "plataforma/processos.hpp"
#ifdef ORVAN_GANCHOS_DO_JOGO
#include "ganchos_do_jogo.hpp"  // test build only
#endif

int main(int argc, char** argv) {
  std::vector<std::string> argumentos = orvan::plataforma::argumentos_do_programa(argc, argv);
#ifdef ORVAN_GANCHOS_DO_JOGO
  auto ganchos = orvan::teste::tirar_ganchos_do_jogo(argumentos);
#endif
  auto opcoes = orvan::casco_sem_tela::ler_opcoes(argumentos);
  if (!opcoes) {
    std::cerr << "orvan-nucleo: " << opcoes.erro() << "\n";
    return 2;
  }
  orvan::AjustesDoProcesso ajustes{
      opcoes->pasta_do_launcher, opcoes->teto_do_splash, opcoes->splash_minimo, opcoes->espera_do_anterior, {}, {}, {}};
  if (opcoes->sem_caminho_proprio)
    ajustes.executavel = [] { return orvan::Resultado<std::filesystem::path>(orvan::erro("--sem-caminho-proprio")); };
#ifdef ORVAN_GANCHOS_DO_JOGO
  ajustes.antes_de_abrir_o_jogo = ganchos.antes_de_abrir;
  ajustes.antes_do_bilhete = ganchos.antes_do_bilhete;
#endif
  auto* nucleo = orvan::compor_o_processo(ajustes);

  orvan::casco_sem_tela::CascoSemTela casco(*opcoes, 0 /* standard input */, std::cout, nucleo->execucao);
  int codigo = orvan::run(opcoes->argumentos_do_run, *nucleo, casco);
  std::cout.flush();
  // Splash threads may still sleep: end without running destructors under them.
  std::_Exit(codigo);
}
