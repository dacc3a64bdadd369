#pragma once
// Our own reader of the game's settings file: JSON-like text with one member
// per line inside one level of sections. It is read line by line, tolerant of
// the shape the game writes, never with a JSON library: a file a strict parser
// would refuse must still give every value it can.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan::configuracao {

// Section -> key -> value text, both ordered by the bytes of their names. Text
// values are kept decoded (without quotes); others as written (240, -1, true).
using Secao = std::map<std::string, std::string>;
using MapaDeConfiguracao = std::map<std::string, Secao>;

// A value as the file holds it: `texto` as readers see it (above), and the
// JSON text that writes it back in the same form when the file is saved
// again: a string as it stood between its quotes (escapes as written), a JSON
// literal (number, true, false, null) bare. Nothing for a value that is
// neither; the writer then renders `texto` by its own rule.
struct ValorDoArquivo {
  std::string texto;
  std::optional<std::string> forma;
};
using DocumentoDeConfiguracao = std::map<std::string, std::map<std::string, ValorDoArquivo>>;

// <roaming folder>/VARK/OrvAN/config.json, or nothing when that folder is unknown.
std::optional<std::filesystem::path> caminho_da_configuracao();

// The file's map; nullopt when the file does not exist; the error is the
// system's text for any other failure to read it.
Resultado<std::optional<MapaDeConfiguracao>> ler_arquivo_de_configuracao(const std::filesystem::path& caminho);

// The reader on bytes already in memory. Never fails: what does not fit is skipped.
MapaDeConfiguracao ler_texto_de_configuracao(std::string_view bytes);

// The same reader, keeping each value's form for the writer.
DocumentoDeConfiguracao ler_documento_de_configuracao(std::string_view bytes);
MapaDeConfiguracao textos_do_documento(const DocumentoDeConfiguracao& documento);

// The first place where the file leaves the shape the writer gives back
// unchanged (one member per line inside one level of sections, each value a
// JSON literal or a whole string): `linha` counts from 1, `motivo` says what
// stands there, in the log's words. The reader still takes what it can.
struct Obstaculo {
  size_t linha = 0;
  std::string motivo;
  bool operator==(const Obstaculo&) const = default;
};

// The reader's result with the first obstacle, if any. A file that starts
// with a UTF-8 byte order mark is read without it and says so, so that the
// writer can put it back. Sections are kept even when they hold no member.
struct LeituraDoArquivo {
  DocumentoDeConfiguracao documento;
  std::optional<Obstaculo> obstaculo;
  bool com_bom = false;
};
LeituraDoArquivo ler_com_obstaculos(std::string_view bytes);
Resultado<std::optional<LeituraDoArquivo>> ler_arquivo_com_obstaculos(const std::filesystem::path& caminho);

// The value of section/key, or nothing.
std::optional<std::string> texto_de(const MapaDeConfiguracao& mapa, std::string_view secao, std::string_view chave);

// An optional minus sign and one or more ASCII digits, saturated into the
// signed 32-bit range; anything else (absent, empty, "true", "1.5", "+3",
// "-") gives `padrao`.
int32_t inteiro_de(const MapaDeConfiguracao& mapa, std::string_view secao, std::string_view chave, int32_t padrao);
int32_t inteiro_do_texto(std::optional<std::string_view> texto, int32_t padrao);

}  // namespace orvan::configuracao
