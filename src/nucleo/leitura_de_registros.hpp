#pragma once
// Strict decoding of JSON records (portal replies, update manifest and hint,
// verified-state record, news, tickets).
//
// A record declares its members once, in order:
//
//   struct RespostaBilhete { std::string ticket; };
//   void declarar_membros(Membros& m, RespostaBilhete& b) { m.obrigatorio("ticket", b.ticket); }
//   auto r = ler_registro<RespostaBilhete>(corpo);   // finds declarar_membros by ADL
//   // or, without the free function:
//   auto r = ler_registro<RespostaBilhete>(corpo, [](Membros& m, RespostaBilhete& b) {
//     m.obrigatorio("ticket", b.ticket);
//   });
//
// Rules: members the record does not declare are ignored; an absent member
// keeps the value the record was built with (its default); an absent
// `obrigatorio` member is "missing field `x`"; a member name given twice in
// any object is "duplicate field `x`" (except inside a member read apart, see
// below); integers must be written as integers
// (no fraction, no exponent) and fit the target type; only white space may
// follow the value; nesting deeper than 128 levels is refused. A record may
// also be written as a JSON array holding its members by position, in
// declared order (the positional form).
//
// Member types: std::string, bool, the fixed-width integers, double, Json (any
// value, kept as is), std::optional<T>, std::vector<T>, and nested records
// (found by ADL `declarar_membros`, or given as a third argument to
// obrigatorio/opcional), and TextoBruto. Only std::optional (null gives
// nullopt) and Json accept null. A UTF-8 byte-order mark before the value is
// skipped.
//
// Members read apart: ler_registro may name members of the top-level
// object whose values are kept exactly as written (declare each as TextoBruto)
// and whose inside may repeat names. The caller reads that text on its own, so
// a fault confined to it does not fail the record (the launcher block and the
// patch list of the update manifest). The member itself given twice is still
// a duplicate.
//
// Errors carry a category (Io, Syntax, Data, Eof), a 1-based line and the
// column of the last byte read when the fault was found (0 when none was read
// on that line), counted in bytes:
//  - Syntax: at the offending byte ("trailing characters" for text after the value);
//  - Eof: at the last byte of the input;
//  - Data of a member's value (type, range): at the value's last byte;
//  - missing member: at the closing brace of the enclosing object;
//  - duplicate member: at the closing quote of the repeated name.
// The whole text is parsed first, so a Syntax or Eof fault (and a duplicate)
// wins over a Data fault; among Data faults, the one earliest in the text is
// reported. Messages never quote text values of the input (they may
// be secrets); numbers and member names are quoted.
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/resultado.hpp"

namespace orvan {

namespace leitura {

enum class Categoria { Io, Syntax, Data, Eof };

// The value of the member read apart, as written (white space around it
// dropped).
struct TextoBruto {
  std::string texto;
};

// "Io", "Syntax", "Data", "Eof".
std::string_view nome_da_categoria(Categoria categoria);

struct ErroDeLeitura {
  Categoria categoria = Categoria::Data;
  size_t linha = 0;   // 1-based; 0 for Io errors
  size_t coluna = 0;  // see above
  std::string texto;  // "missing field `ticket`"

  std::string_view nome_da_categoria() const { return leitura::nome_da_categoria(categoria); }
  // The plain form: "missing field `ticket` at line 1 column 12" (Io: the text alone).
  std::string mensagem() const;
};

// Inputs longer than this are refused before parsing: the tree costs about a
// hundred times the text. Larger inputs (the signed manifest) name their own cap.
inline constexpr size_t kTetoDaEntrada = 1048576;

// The Io error of an input longer than `teto` bytes.
ErroDeLeitura entrada_grande_demais(size_t teto);

namespace detalhe {

// One parsed JSON value with the offset just past its last byte.
struct Membro;
struct No {
  enum class Tipo { Nulo, Logico, SemSinal, ComSinal, Real, Texto, Lista, Objeto };
  Tipo tipo = Tipo::Nulo;
  bool logico = false;
  uint64_t sem_sinal = 0;  // non-negative integers
  int64_t com_sinal = 0;   // negative integers
  double real = 0;
  bool inteiro_grande = false;  // a Real written as an integer too large for 64 bits
  std::string texto;            // a Texto's value; a Real's text as written
  std::vector<No> itens;
  // In document order; a name repeats only inside a member read apart, or
  // where the parse let a repetition through.
  std::vector<Membro> membros;
  size_t fim = 0;
  std::optional<std::string> bruto;  // the text as written, for the member read apart
};
struct Membro {
  std::string nome;
  No valor;
};

// A Data fault before it is placed on a line.
struct Falha {
  size_t fim;
  std::string texto;
};
using Talvez = std::optional<Falha>;

// Parses `texto` whole; Syntax, Eof and duplicate faults come out here, and
// an input past `teto` before any parsing. `a_parte` names the member read
// apart, if any. With `repetido`, a duplicate does not stop the parse: the
// first one lands there and the object keeps every member.
Resultado<No, ErroDeLeitura> analisar(std::string_view texto, size_t teto,
                                      std::span<const std::string_view> a_parte = {},
                                      std::optional<ErroDeLeitura>* repetido = nullptr);
ErroDeLeitura erro_de_dados(std::string_view texto, Falha falha);

Talvez ler_valor(const No& no, std::string& destino);
Talvez ler_valor(const No& no, bool& destino);
Talvez ler_valor(const No& no, double& destino);
Talvez ler_valor(const No& no, Json& destino);
Talvez ler_valor(const No& no, TextoBruto& destino);
// Checks an integer against [minimo, maximo]; the value comes out as its sign
// and magnitude.
Talvez ler_inteiro(const No& no, int64_t minimo, uint64_t maximo, std::string_view nome, bool& negativo,
                   uint64_t& magnitude);
Falha tipo_errado(const No& no, std::string_view esperado);
Json para_json(const No& no);

template <class T>
struct EhOptional : std::false_type {};
template <class T>
struct EhOptional<std::optional<T>> : std::true_type {};
template <class T>
struct EhVector : std::false_type {};
template <class T, class A>
struct EhVector<std::vector<T, A>> : std::true_type {};

template <class I>
constexpr std::string_view nome_do_inteiro() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// The default way to find a nested record's declaration.
struct PorAdl {
  template <class M, class T>
  void operator()(M& m, T& registro) const {
    declarar_membros(m, registro);
  }
};

template <class T, class F>
Talvez decodificar(const No& no, T& destino, const F& declarar);

}  // namespace detalhe

// The members of one record being read; handed to its declaration.
class Membros {
 public:
  explicit Membros(const detalhe::No& no) : no_(no) {}

  // A member that must be present.
  template <class T>
  void obrigatorio(std::string_view nome, T& destino) {
    membro(nome, destino, true, detalhe::PorAdl{});
  }
  template <class T, class F>
  void obrigatorio(std::string_view nome, T& destino, const F& declarar) {
    membro(nome, destino, true, declarar);
  }
  // A member that keeps `destino` as it was when absent.
  template <class T>
  void opcional(std::string_view nome, T& destino) {
    membro(nome, destino, false, detalhe::PorAdl{});
  }
  template <class T, class F>
  void opcional(std::string_view nome, T& destino, const F& declarar) {
    membro(nome, destino, false, declarar);
  }

  // After the declaration: the earliest fault, if any.
  detalhe::Talvez concluir();

 private:
  template <class T, class F>
  void membro(std::string_view nome, T& destino, bool obrigatorio, const F& declarar) {
    const size_t posicao = declarados_++;
    const detalhe::No* valor = achar(nome, posicao);
    if (!valor) {
      if (obrigatorio) faltou(nome);
      return;
    }
    if (auto f = detalhe::decodificar(*valor, destino, declarar)) guardar(std::move(*f));
  }
  const detalhe::No* achar(std::string_view nome, size_t posicao) const;
  void faltou(std::string_view nome);
  void guardar(detalhe::Falha falha);

  const detalhe::No& no_;
  size_t declarados_ = 0;
  bool faltou_na_lista_ = false;
  detalhe::Talvez falha_;
};

namespace detalhe {

template <class T, class F>
Talvez decodificar(const No& no, T& destino, const F& declarar) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                std::is_same_v<T, Json> || std::is_same_v<T, TextoBruto>) {
    return ler_valor(no, destino);
  } else if constexpr (std::is_integral_v<T>) {
    static_assert(!std::is_same_v<T, char>, "use int8_t or uint8_t");
    bool negativo = false;
    uint64_t magnitude = 0;
    auto f =
        ler_inteiro(no, static_cast<int64_t>(std::numeric_limits<T>::min()),
                    static_cast<uint64_t>(std::numeric_limits<T>::max()), nome_do_inteiro<T>(), negativo, magnitude);
    if (f) return f;
    // In range: the negation cannot overflow T.
    destino = negativo ? static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1) : static_cast<T>(magnitude);
    return std::nullopt;
  } else if constexpr (EhOptional<T>::value) {
    if (no.tipo == No::Tipo::Nulo) {
      destino.reset();
      return std::nullopt;
    }
    typename T::value_type valor{};
    if (auto f = decodificar(no, valor, declarar)) return f;
    destino = std::move(valor);
    return std::nullopt;
  } else if constexpr (EhVector<T>::value) {
    if (no.tipo != No::Tipo::Lista) return tipo_errado(no, "a sequence");
    T lista;
    lista.reserve(no.itens.size());
    for (const No& item : no.itens) {
      typename T::value_type valor{};
      if (auto f = decodificar(item, valor, declarar)) return f;
      lista.push_back(std::move(valor));
    }
    destino = std::move(lista);
    return std::nullopt;
  } else {
    static_assert(std::is_class_v<T>, "unsupported member type");
    if (no.tipo != No::Tipo::Objeto && no.tipo != No::Tipo::Lista) return tipo_errado(no, "an object");
    Membros membros(no);
    declarar(membros, destino);
    return membros.concluir();
  }
}

}  // namespace detalhe

// The declaration found by ADL, to name with a cap of one's own.
inline constexpr detalhe::PorAdl por_adl{};

// Decodes one record from `texto`, with its declaration `declarar(Membros&, T&)`.
// `a_parte`: the top-level members read apart (see above), if any.
template <class T, class F>
Resultado<T, ErroDeLeitura> ler_registro(std::string_view texto, const F& declarar, size_t teto = kTetoDaEntrada,
                                         std::span<const std::string_view> a_parte = {}) {
  auto no = detalhe::analisar(texto, teto, a_parte);
  if (!no) return erro(no.erro());
  T registro{};
  if (auto f = detalhe::decodificar(*no, registro, declarar)) return erro(detalhe::erro_de_dados(texto, std::move(*f)));
  return registro;
}

// Same, with the record's ADL `declarar_membros(Membros&, T&)`.
template <class T>
Resultado<T, ErroDeLeitura> ler_registro(std::string_view texto) {
  return ler_registro<T>(texto, detalhe::PorAdl{});
}

// Decodes a record from a value already read (a raw Json member). Positions
// then refer to the value's compact text.
template <class T, class F>
Resultado<T, ErroDeLeitura> ler_registro_de_json(const Json& valor, const F& declarar) {
  return ler_registro<T>(valor.dump(-1, ' ', false, Json::error_handler_t::replace), declarar);
}
template <class T>
Resultado<T, ErroDeLeitura> ler_registro_de_json(const Json& valor) {
  return ler_registro_de_json<T>(valor, detalhe::PorAdl{});
}

// Reads the whole file; a failure to read is an Io error.
Resultado<std::string, ErroDeLeitura> ler_arquivo(const std::filesystem::path& caminho);

// Any JSON value, under the same strict rules (duplicates refused everywhere).
Resultado<Json, ErroDeLeitura> ler_json(std::string_view texto, size_t teto = kTetoDaEntrada);

// Any JSON value under the same rules, except that a member given twice does
// not end the reading: the value comes back, the later member winning, with
// the first repetition's fault beside it. For a caller that still needs the
// value to refuse it well (to know which request to answer).
struct JsonComRepetido {
  Json valor;
  std::optional<ErroDeLeitura> repetido;
};
Resultado<JsonComRepetido, ErroDeLeitura> ler_json_mesmo_repetido(std::string_view texto, size_t teto = kTetoDaEntrada);

}  // namespace leitura
}  // namespace orvan
