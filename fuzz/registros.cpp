// The strict record reader on arbitrary bytes. Besides ASan and UBSan it checks:
//  - accepted text is JSON that the general parser reads to the same value,
//    and the value read back from its own serialisation is the same again;
//  - a syntax or end-of-input fault is also refused by the general parser
//    (except nesting beyond the reader's limit, and text after a zero byte,
//    where the general parser stops);
//  - every fault is placed inside the text, and a syntax message quotes none
//    of the bytes read;
//  - a record of every member kind decodes or fails without undefined
//    behaviour, in the object and in the positional form;
//  - read with repetitions let through, a text gives the general parser's
//    value (the later member winning) and the plain reading's first
//    repetition, and fails only where the plain reading fails too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/leitura_de_registros.hpp"

namespace {

using orvan::Json;
using orvan::leitura::Categoria;
using orvan::leitura::ErroDeLeitura;
using orvan::leitura::Membros;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

struct Dentro {
  int32_t i32 = 0;
  std::optional<std::string> texto;
};
void declarar_membros(Membros& m, Dentro& d) {
  m.obrigatorio("i32", d.i32);
  m.opcional("texto", d.texto);
}

struct Todos {
  std::string s;
  bool b = false;
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  int8_t i8 = 0;
  int16_t i16 = 0;
  int32_t i32 = 0;
  int64_t i64 = 0;
  double d = 0;
  Json j;
  std::optional<int64_t> oi;
  std::vector<uint16_t> vu;
  std::vector<Dentro> vd;
  std::optional<Dentro> od;
};
void declarar_membros(Membros& m, Todos& t) {
  m.opcional("s", t.s);
  m.opcional("b", t.b);
  m.opcional("u8", t.u8);
  m.opcional("u16", t.u16);
  m.opcional("u32", t.u32);
  m.opcional("u64", t.u64);
  m.opcional("i8", t.i8);
  m.opcional("i16", t.i16);
  m.opcional("i32", t.i32);
  m.opcional("i64", t.i64);
  m.opcional("d", t.d);
  m.opcional("j", t.j);
  m.opcional("oi", t.oi);
  m.opcional("vu", t.vu);
  m.opcional("vd", t.vd);
  m.obrigatorio("od", t.od);
}

// The fault lies on a line of the text, at most at the line's end.
void conferir_posicao(std::string_view texto, const ErroDeLeitura& e) {
  if (e.categoria == Categoria::Io) return;
  if (e.linha < 1) falhar("linha 0");
  size_t linha = 1, inicio = 0;
  for (size_t i = 0; i < texto.size() && linha < e.linha; ++i)
    if (texto[i] == '\n') {
      ++linha;
      inicio = i + 1;
    }
  if (linha != e.linha) falhar("linha alem do texto");
  if (inicio + e.coluna > texto.size()) falhar("coluna alem do texto");
  if (e.texto.find("last read") != std::string::npos) falhar("a mensagem cita o texto lido");
}

int profundidade(const Json& j) {
  if (!j.is_structured()) return 0;
  int maior = 0;
  for (const auto& item : j) maior = std::max(maior, profundidade(item));
  return maior + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);

  auto lido = orvan::leitura::ler_json(texto);
  std::optional<Json> geral;
  try {
    geral = Json::parse(texto);
  } catch (const Json::exception&) {
  }
  if (lido) {
    if (!geral) falhar("aceito pelo leitor estrito, recusado pelo geral");
    if (*lido != *geral) falhar("valor diferente do parser geral");
    auto de_novo = orvan::leitura::ler_json(lido->dump());
    if (!de_novo || *de_novo != *lido) falhar("a serializacao nao volta ao mesmo valor");
  } else {
    conferir_posicao(texto, lido.erro());
    // The general parser stops at a zero byte; the strict one refuses what follows.
    bool sintaxe = lido.erro().categoria == Categoria::Syntax || lido.erro().categoria == Categoria::Eof;
    bool zero = texto.find('\0') != std::string_view::npos;
    if (sintaxe && geral && !zero && profundidade(*geral) <= 128) falhar("recusado por sintaxe, aceito pelo geral");
  }

  auto mesmo_repetido = orvan::leitura::ler_json_mesmo_repetido(texto);
  if (mesmo_repetido) {
    if (!geral || mesmo_repetido->valor != *geral) falhar("com repeticoes, valor diferente do parser geral");
    const auto& r = mesmo_repetido->repetido;
    if (lido && r) falhar("repeticao num texto aceito");
    if (!lido && (!r || r->mensagem() != lido.erro().mensagem())) falhar("repeticao diferente da leitura estrita");
  } else if (lido) {
    falhar("recusado com repeticoes, aceito sem elas");
  } else if (lido.erro().categoria != Categoria::Data && mesmo_repetido.erro().mensagem() != lido.erro().mensagem()) {
    falhar("outra falha com repeticoes");
  }

  auto todos = orvan::leitura::ler_registro<Todos>(texto);
  if (!todos) conferir_posicao(texto, todos.erro());
  if (todos && !lido) falhar("registro lido de um texto recusado");
  return 0;
}
