#pragma once
// Saving the settings dialog's changes into the game's settings file: every
// change checked against the dialog's tables, merged into the file as read,
// written through a temporary file renamed over the old one. Values the save
// does not change keep the form they had in the file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/resultado.hpp"
#include "configuracao/arquivo_de_configuracao.hpp"
#include "configuracao/impedimento.hpp"
#include "configuracao/monitores.hpp"

namespace orvan::configuracao {

// The request: every member optional; absent or null leaves a setting alone.
struct Mudancas {
  std::optional<std::string> monitor;
  std::optional<int32_t> displaymode;
  std::optional<bool> nativa;
  std::optional<std::string> resolucao;
  std::optional<int32_t> fpslimit;
  std::optional<bool> vsync;
  std::optional<int32_t> preset;
  std::optional<int32_t> master;
  std::optional<int32_t> sfx;
  std::optional<int32_t> musicvol;
  std::optional<bool> sound;
  std::optional<bool> music;
  std::optional<std::string> lang;
};

// Decodes the request; an unknown member or a wrong type is the error text.
Resultado<Mudancas> ler_mudancas(const Json& objeto);

// One value to write: section, key and its JSON text.
struct Mudanca {
  std::string secao;
  std::string chave;
  ValorDoArquivo valor;
  bool operator==(const Mudanca& o) const {
    return secao == o.secao && chave == o.chave && valor.texto == o.valor.texto && valor.forma == o.valor.forma;
  }
};

// The changes the request asks for, or Invalida when one is not accepted.
Resultado<std::vector<Mudanca>, Impedimento> conferir_mudancas(const Mudancas& mudancas,
                                                               const std::vector<MonitorDaTela>& monitores);

// The whole file as text: sections and keys in byte order, two and four
// spaces of indentation, line feeds only; a section without members is
// written as an empty object, so that it is still there for the game.
std::string renderizar(const DocumentoDeConfiguracao& documento);

// The new text of a file that holds `antes` (empty for no file) with the
// changes put in, or why the save must not write it: the file has something
// the writer cannot give back unchanged, or the new text would make anything
// the save was not asked to change read differently, to our reader or to a
// JSON parser. The error is the log's wording.
Resultado<std::string> texto_da_gravacao(std::string_view antes, const std::vector<Mudanca>& mudancas);

// config.json -> config.json.launcher.tmp, in the same folder.
std::filesystem::path caminho_temporario(const std::filesystem::path& caminho);

// Writes `texto` to `caminho` through the temporary file: created (with the
// missing folders), written, flushed, closed, renamed over. On failure the
// temporary file is gone and the error says what failed.
Feito<> gravar_com_troca(const std::filesystem::path& caminho, std::string_view texto);

// The command: nothing when carried out (or nothing to change), else why not.
// Saves run one at a time.
std::optional<Impedimento> gravar_configuracao(const Mudancas& mudancas,
                                               const std::vector<MonitorConectado>& conectados);

// Removes the temporary file an interrupted save left behind. Run once at start.
void limpar_sobra_da_gravacao();

}  // namespace orvan::configuracao
