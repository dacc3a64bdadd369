// orvan-launcher.exe: the launcher with its WebView2 windows.
#include <cstdlib>

#include "casco_comum/recursos.hpp"
#include "casco_webview2/casco_webview2.hpp"
#include "executaveis/composicao.hpp"
#include "nucleo/iniciar.hpp"
#include "plataforma/processos.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> argumentos = orvan::plataforma::argumentos_do_programa(argc, argv);
  auto* nucleo = orvan::compor_o_processo();
  auto* casco = new orvan::casco_webview2::CascoWebView2(orvan::casco_comum::recursos_compilados(),
                                                         orvan::casco_comum::politica_de_seguranca());
  int codigo = orvan::run(argumentos, *nucleo, *casco);
  // A GUI process has no console: the player sees why only in a box.
  if (const auto& falha = casco->falha_ao_subir()) orvan::casco_webview2::avisar_falha_ao_subir(*falha);
  // Command and splash threads may still run: end without destructors under them.
  std::_Exit(codigo);
}
