/*
 * Works out what the saved text should contain, the old values with the requested changes on top,
 * and compares that with a fresh read of the new text. It does so twice, first as our reader's map
 * of texts and then as a JSON tree. The first mismatch ends the check and comes back as a
 * sentence; nullopt lets the save go on. Nothing here touches the disk.
 */
#include "configuracao/conferencia_da_gravacao.hpp"

#include <nlohmann/json.hpp>

#include "configuracao/arquivo_de_configuracao.hpp"
#include "configuracao/gravacao_da_configuracao.hpp"

namespace orvan::configuracao {

namespace {

// Objects compared by their members, whatever their order in the file.
using JsonSemOrdem = nlohmann::json;

std::optional<std::string> pelo_nosso_leitor(const MapaDeConfiguracao& lido, const std::vector<Mudanca>& mudancas,
                                             std::string_view depois) {
  MapaDeConfiguracao esperado = lido;
  for (const auto& m : mudancas) esperado[m.secao][m.chave] = m.valor.texto;
  const LeituraDoArquivo relido = ler_com_obstaculos(depois);
  // Checked before the values, because a text with an obstacle would be refused by the next save.
  if (relido.obstaculo) return "o texto novo teria " + relido.obstaculo->motivo;
  if (textos_do_documento(relido.documento) != esperado) return "o texto novo leria outros valores";
  return std::nullopt;
}

std::optional<std::string> por_um_parser_json(std::string_view antes, const std::vector<Mudanca>& mudancas,
                                              std::string_view depois) {
  JsonSemOrdem esperado = JsonSemOrdem::parse(antes, nullptr, false);
  // An empty or missing old file does not parse, so a first save is checked by our reader alone.
  if (esperado.is_discarded() || !esperado.is_object()) return std::nullopt;
  for (const auto& m : mudancas) {
    // A missing section is created here as null, which the assignment below turns into an object.
    JsonSemOrdem& secao = esperado[m.secao];
    if (!secao.is_null() && !secao.is_object()) return "a secao " + m.secao + " nao e um objeto para um parser JSON";
    const JsonSemOrdem valor = JsonSemOrdem::parse(m.valor.forma.value_or(""), nullptr, false);
    if (valor.is_discarded()) return "o valor novo de " + m.chave + " nao e JSON";
    secao[m.chave] = valor;
  }
  const JsonSemOrdem novo = JsonSemOrdem::parse(depois, nullptr, false);
  if (novo.is_discarded()) return "o texto novo nao seria JSON";
  if (novo != esperado) return "um parser JSON leria outros valores no texto novo";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> o_que_a_gravacao_mudaria(std::string_view antes, const MapaDeConfiguracao& lido,
                                                    const std::vector<Mudanca>& mudancas, std::string_view depois) {
  if (auto problema = pelo_nosso_leitor(lido, mudancas, depois)) return problema;
  return por_um_parser_json(antes, mudancas, depois);
}

}  // namespace orvan::configuracao
