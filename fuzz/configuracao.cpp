// The game's settings-file reader and the save on arbitrary bytes. Besides
// ASan and UBSan:
//  - what it keeps fits its rules: keys are non-empty, names hold no double
//    quote, no line feed and no zero byte, nothing is longer than a piece;
//  - a map written in the game's shape (one member per line, text values
//    escaped) reads back equal;
//  - the integer rule agrees with a plain reference on every kept value;
//  - a save over any file either refuses, or writes a text that reads, to our
//    reader and (where it could read the old file) to a JSON parser, as the
//    old file with the changed values and every other member unchanged; a
//    second save over the launcher's own output never refuses, and a save
//    with no change gives the same bytes back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "configuracao/arquivo_de_configuracao.hpp"
#include "configuracao/gravacao_da_configuracao.hpp"

namespace {

using namespace orvan::configuracao;

constexpr size_t kPedaco = 1023;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

bool nome_aceitavel(std::string_view s) { return s.find_first_of(std::string_view("\"\n\0", 3)) == s.npos; }

void conferir_mapa(const MapaDeConfiguracao& mapa) {
  for (const auto& [secao, membros] : mapa) {
    if (!nome_aceitavel(secao) || secao.size() > kPedaco) falhar("nome de secao fora da regra");
    for (const auto& [chave, valor] : membros) {
      if (chave.empty() || !nome_aceitavel(chave) || chave.size() > kPedaco) falhar("chave fora da regra");
      if (valor.size() > kPedaco || valor.find('\0') != std::string::npos) falhar("valor fora da regra");
    }
  }
}

// -?[0-9]+, saturated to int32; anything else the default.
int32_t inteiro_de_referencia(std::string_view s, int32_t padrao) {
  bool negativo = !s.empty() && s[0] == '-';
  std::string_view digitos = s.substr(negativo ? 1 : 0);
  if (digitos.empty() || !std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return padrao;
  int64_t n = 0;
  for (char c : digitos) {
    n = n * 10 + (c - '0');
    if (n > int64_t{1} << 32) break;  // beyond int32 either way
  }
  if (negativo) n = -n;
  return static_cast<int32_t>(
      std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string escapar(std::string_view v) {
  std::string s = "\"";
  for (char c : v) {
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        s += c;
    }
  }
  return s + "\"";
}

// A map of names and values taken from the input, written as the game writes.
void ida_e_volta(FuzzedDataProvider& fdp) {
  MapaDeConfiguracao esperado;
  std::set<std::string> escritas;
  std::string texto = "{\r\n";
  const size_t secoes = fdp.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t s = 0; s < secoes && fdp.remaining_bytes(); ++s) {
    std::string secao = fdp.ConsumeRandomLengthString(40);
    if (!nome_aceitavel(secao) || !escritas.insert(secao).second) continue;
    texto += "    \"" + secao + "\": {\r\n";
    Secao membros;
    const size_t quantos = fdp.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t k = 0; k < quantos && fdp.remaining_bytes(); ++k) {
      std::string chave = fdp.ConsumeRandomLengthString(40);
      std::string valor = fdp.ConsumeRandomLengthString(80);
      if (chave.empty() || !nome_aceitavel(chave) || membros.count(chave) || valor.find('\0') != valor.npos) continue;
      std::string linha = "        \"" + chave + "\": " + escapar(valor) + ",\r\n";
      if (linha.size() > kPedaco) continue;
      texto += linha;
      membros[chave] = valor;
    }
    texto += "    },\r\n";
    if (!membros.empty()) esperado[secao] = std::move(membros);  // a section without members leaves no trace
  }
  texto += "}\r\n";
  if (ler_texto_de_configuracao(texto) != esperado) falhar("o mapa escrito nao volta igual");
}

// The save's property, checked here on its own terms.
void conferir_gravacao(std::string_view antes, const std::vector<Mudanca>& mudancas, std::string_view depois) {
  MapaDeConfiguracao esperado = ler_texto_de_configuracao(antes);
  for (const auto& m : mudancas) esperado[m.secao][m.chave] = m.valor.texto;
  if (ler_texto_de_configuracao(depois) != esperado) falhar("nosso leitor le outra coisa depois da gravacao");
  nlohmann::json j = nlohmann::json::parse(antes, nullptr, false);
  if (j.is_discarded()) return;
  for (const auto& m : mudancas) j[m.secao][m.chave] = nlohmann::json::parse(*m.valor.forma);
  if (nlohmann::json::parse(depois, nullptr, false) != j) falhar("um parser JSON le outra coisa depois da gravacao");
}

void salvar_e_reler(std::string_view bytes, FuzzedDataProvider& fdp) {
  static const std::vector<MonitorDaTela> kMonitores = {{"DP-1", 1, true, 1920, 1080, "1920x1080"}};
  Mudancas pedido;
  if (fdp.ConsumeBool()) pedido.fpslimit = 120;
  if (fdp.ConsumeBool()) pedido.lang = "Spn";
  if (fdp.ConsumeBool()) pedido.monitor = "DP-1";
  if (fdp.ConsumeBool()) pedido.nativa = true;
  auto mudancas = conferir_mudancas(pedido, kMonitores);
  if (!mudancas) falhar("um pedido aceito foi recusado");
  auto salvo = texto_da_gravacao(bytes, *mudancas);
  if (!salvo) return;
  conferir_gravacao(bytes, *mudancas, *salvo);
  Mudancas segundo;
  segundo.fpslimit = 60;
  segundo.master = 7;
  const auto outra = conferir_mudancas(segundo, kMonitores);
  auto de_novo = texto_da_gravacao(*salvo, *outra);
  if (!de_novo) falhar("a gravacao recusou o que ela mesma escreveu");
  conferir_gravacao(*salvo, *outra, *de_novo);
  auto igual = texto_da_gravacao(*de_novo, {});
  if (!igual || *igual != *de_novo) falhar("salvar sem mudanca mexe no arquivo");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  MapaDeConfiguracao mapa = ler_texto_de_configuracao(bytes);
  conferir_mapa(mapa);
  for (const auto& [secao, membros] : mapa)
    for (const auto& [chave, valor] : membros) {
      if (inteiro_de(mapa, secao, chave, 77) != inteiro_de_referencia(valor, 77)) falhar("inteiro difere");
      if (texto_de(mapa, secao, chave) != valor) falhar("texto_de difere do mapa");
    }
  if (inteiro_do_texto(bytes, -5) != inteiro_de_referencia(bytes, -5)) falhar("inteiro do texto difere");

  FuzzedDataProvider fdp(dados, tamanho);
  salvar_e_reler(bytes, fdp);
  ida_e_volta(fdp);
  return 0;
}
