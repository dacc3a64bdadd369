/*
 * Works out the game's language and its running state, keeping nothing between calls. The settings
 * file decides the language when it yields a known code, and the user's interface language decides
 * otherwise.
 */
#include "configuracao/idioma_do_jogo.hpp"

#include "configuracao/arquivo_de_configuracao.hpp"
#include "plataforma/idioma.hpp"
#include "plataforma/processos.hpp"

namespace orvan::configuracao {

std::string_view codigo_do_idioma(IdiomaDoJogo idioma) {
  switch (idioma) {
    case IdiomaDoJogo::Portugues:
      return "pt";
    case IdiomaDoJogo::Ingles:
      return "en";
    case IdiomaDoJogo::Espanhol:
      return "es";
  }
  return "en";
}

IdiomaDoJogo idioma_do_jogo() {
  if (auto caminho = caminho_da_configuracao()) {
    auto lido = ler_arquivo_de_configuracao(*caminho);
    // Both the result and the optional inside it must hold before the double dereference. If
    // either is empty, or lang is something like "eng", control falls through to the interface
    // language.
    if (lido && *lido) {
      auto lang = texto_de(**lido, "general", "lang");
      if (lang == "Por") return IdiomaDoJogo::Portugues;
      if (lang == "Eng") return IdiomaDoJogo::Ingles;
      if (lang == "Spn") return IdiomaDoJogo::Espanhol;
    }
  }
  const std::string interface = plataforma::idioma_da_interface();
  if (interface == "pt") return IdiomaDoJogo::Portugues;
  if (interface == "es") return IdiomaDoJogo::Espanhol;
  return IdiomaDoJogo::Ingles;
}

std::string_view codigo_do_idioma_do_jogo() { return codigo_do_idioma(idioma_do_jogo()); }

EstadoDoJogo estado_do_jogo() {
  auto rodando = plataforma::processo_rodando("ORVAN.exe");
  // A failed query stays distinct from Parado, so impedimento_do_jogo can refuse instead of
  // assuming the game is closed.
  if (!rodando) return EstadoDoJogo::Desconhecido;
  return *rodando ? EstadoDoJogo::Rodando : EstadoDoJogo::Parado;
}

}  // namespace orvan::configuracao
