/*
 * Assembles the core object for an executable: build settings first, then paths and waits, then
 * the commands of the seven areas. Values in AjustesDoProcesso replace the ones derived here.
 */
#include "executaveis/composicao.hpp"

#include "atualizacao/comandos_da_atualizacao.hpp"
#include "configuracao/comandos_da_configuracao.hpp"
#include "google/entrada_com_google.hpp"
#include "jogo/comandos_do_jogo.hpp"
#include "nucleo/comandos_do_registro.hpp"
#include "plataforma/processos.hpp"
#include "portal/comandos_do_portal.hpp"
#include "splash/comandos_do_splash.hpp"

namespace orvan {

Nucleo* compor_o_processo(const AjustesDoProcesso& ajustes) {
  auto* nucleo = new Nucleo();
  nucleo->definicoes = definicoes_compiladas();
  auto exe = ajustes.executavel ? ajustes.executavel() : plataforma::executavel_atual();
  // If the path cannot be had, or has no parent, both fields keep their initial state and
  // composition goes on.
  if (exe && exe->has_parent_path()) {
    nucleo->exe_do_launcher = *exe;
    nucleo->pasta_do_launcher = exe->parent_path();
  }
  // This must come after the derived folder, or that one would overwrite the adjustment.
  if (ajustes.pasta_do_launcher) nucleo->pasta_do_launcher = *ajustes.pasta_do_launcher;
  if (ajustes.espera_do_anterior) nucleo->espera_do_anterior = *ajustes.espera_do_anterior;

  // Unset adjustments keep the defaults of Prazos, which must be settled before
  // registrar_comandos_do_splash receives them below.
  splash::Prazos prazos;
  if (ajustes.teto_do_splash) prazos.teto = *ajustes.teto_do_splash;
  if (ajustes.splash_minimo) prazos.minimo = *ajustes.splash_minimo;

  registrar_comandos_do_registro(*nucleo);
  registrar_comandos_da_atualizacao(*nucleo);
  registrar_comandos_da_configuracao(*nucleo);
  registrar_comandos_do_splash(*nucleo, prazos);
  registrar_comandos_do_portal(*nucleo);
  jogo::registrar_comandos_do_jogo(*nucleo, {ajustes.antes_de_abrir_o_jogo, ajustes.antes_do_bilhete});
  google::registrar_comandos_do_google(*nucleo);
  return nucleo;
}

}  // namespace orvan
