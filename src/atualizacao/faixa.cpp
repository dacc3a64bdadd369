/*
 * Turns an update state into two forms: a JSON message for the receiver and a one-line text for
 * the log. Each form has a visitor with one overload per state, and the public functions only hand
 * the variant to std::visit, so adding a state without extending both visitors fails to compile.
 */
#include "atualizacao/faixa.hpp"

#include <cstdio>

namespace orvan::atualizacao {

namespace {

// Spelling used in the log, kept apart from texto_do_motivo, whose lower-case names go into the
// JSON.
const char* nome_do_motivo(Motivo m) {
  switch (m) {
    case Motivo::SemJogo:
      return "SemJogo";
    case Motivo::JogoAberto:
      return "JogoAberto";
    case Motivo::Download:
      return "Download";
    case Motivo::Pasta:
      return "Pasta";
    case Motivo::LauncherDesatualizado:
      return "LauncherDesatualizado";
    case Motivo::SemPlataforma:
      return "SemPlataforma";
  }
  // Reached only by a value that no case lists; without it such a value would run off the end of
  // the function.
  return "SemJogo";
}

// A text in double quotes with backslash escapes.
std::string entre_aspas(const std::string& s) {
  std::string saida = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8 letters, compare above 0x20 and are copied
  // unchanged; as signed char they would look like control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        saida += "\\\"";
        break;
      case '\\':
        saida += "\\\\";
        break;
      case '\n':
        saida += "\\n";
        break;
      case '\r':
        saida += "\\r";
        break;
      case '\t':
        saida += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          saida += buf;
        } else {
          saida += static_cast<char>(c);
        }
    }
  }
  return saida + "\"";
}

struct ParaJson {
  Json operator()(const Verificando&) const { return {{"estado", "verificando"}}; }
  Json operator()(const Baixando& b) const { return {{"estado", "baixando"}, {"bytes", b.bytes}, {"total", b.total}}; }
  Json operator()(const AtualizandoLauncher& a) const {
    return {{"estado", "atualizando_launcher"}, {"bytes", a.bytes}, {"total", a.total}};
  }
  Json operator()(const Atualizado& a) const { return {{"estado", "atualizado"}, {"versao", a.versao}}; }
  Json operator()(const Desatualizado& d) const { return {{"estado", "desatualizado"}, {"versao", d.versao}}; }
  Json operator()(const SemVerificacao&) const { return {{"estado", "sem_verificacao"}}; }
  Json operator()(const Falha& f) const {
    // jogoInstalado lets the receiver tell a failed update with a game still installed from one
    // with no game at all.
    return {{"estado", "falha"}, {"motivo", texto_do_motivo(f.motivo)}, {"jogoInstalado", f.jogo_instalado}};
  }
};

struct ParaRegistro {
  std::string operator()(const Verificando&) const { return "Verificando"; }
  std::string operator()(const Baixando& b) const {
    return "Baixando { bytes: " + std::to_string(b.bytes) + ", total: " + std::to_string(b.total) + " }";
  }
  std::string operator()(const AtualizandoLauncher& a) const {
    return "AtualizandoLauncher { bytes: " + std::to_string(a.bytes) + ", total: " + std::to_string(a.total) + " }";
  }
  std::string operator()(const Atualizado& a) const { return "Atualizado { versao: " + entre_aspas(a.versao) + " }"; }
  std::string operator()(const Desatualizado& d) const {
    return "Desatualizado { versao: " + entre_aspas(d.versao) + " }";
  }
  std::string operator()(const SemVerificacao&) const { return "SemVerificacao"; }
  std::string operator()(const Falha& f) const {
    return std::string("Falha { motivo: ") + nome_do_motivo(f.motivo) +
           ", jogo_instalado: " + (f.jogo_instalado ? "true" : "false") + " }";
  }
};

}  // namespace

// A new Motivo needs a case here and in nome_do_motivo; otherwise both fall back to their text for
// SemJogo.
const char* texto_do_motivo(Motivo m) {
  switch (m) {
    case Motivo::SemJogo:
      return "sem_jogo";
    case Motivo::JogoAberto:
      return "jogo_aberto";
    case Motivo::Download:
      return "download";
    case Motivo::Pasta:
      return "pasta";
    case Motivo::LauncherDesatualizado:
      return "launcher_desatualizado";
    case Motivo::SemPlataforma:
      return "sem_plataforma";
  }
  return "sem_jogo";
}

Json para_json(const Faixa& faixa) { return std::visit(ParaJson{}, faixa); }
std::string forma_de_registro(const Faixa& faixa) { return std::visit(ParaRegistro{}, faixa); }

}  // namespace orvan::atualizacao
