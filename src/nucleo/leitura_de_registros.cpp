/*
 * Parses JSON into a tree of nodes that remember where each value ended, so that later type and
 * range errors can still name a line and column. analisar feeds the text through a counting
 * iterator to the library's event parser, and Construtor turns the events into nodes. The
 * ler_valor overloads, ler_inteiro and Membros then read typed values from the tree, handing back
 * a failure with a byte offset that erro_de_dados turns into a position. ler_json and
 * ler_json_mesmo_repetido skip that step and convert the tree to plain Json.
 */
#include "nucleo/leitura_de_registros.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "plataforma/arquivos.hpp"

namespace orvan::leitura {

std::string_view nome_da_categoria(Categoria categoria) {
  switch (categoria) {
    case Categoria::Io:
      return "Io";
    case Categoria::Syntax:
      return "Syntax";
    case Categoria::Data:
      return "Data";
    case Categoria::Eof:
      return "Eof";
  }
  return "Data";
}

std::string ErroDeLeitura::mensagem() const {
  // Io errors concern the input as a whole and have no position to show.
  if (categoria == Categoria::Io) return texto;
  return texto + " at line " + std::to_string(linha) + " column " + std::to_string(coluna);
}

ErroDeLeitura entrada_grande_demais(size_t teto) {
  ErroDeLeitura e;
  e.categoria = Categoria::Io;
  e.texto = "input longer than " + std::to_string(teto) + " bytes";
  return e;
}

namespace detalhe {

namespace {

// Also bounds the recursion of para_json, which descends once for each nested container.
constexpr size_t kProfundidadeMaxima = 128;

// Line and column after `fim` bytes: the column is the number of bytes read
// on the current line, i.e. the 1-based column of the last byte read.
ErroDeLeitura erro_em(std::string_view texto, size_t fim, Categoria categoria, std::string mensagem) {
  // Callers may pass an offset one past the end, as with i + 1.
  fim = std::min(fim, texto.size());
  ErroDeLeitura e;
  e.categoria = categoria;
  e.linha = 1;
  size_t inicio_da_linha = 0;
  for (size_t i = 0; i < fim; ++i) {
    if (texto[i] == '\n') {
      ++e.linha;
      inicio_da_linha = i + 1;
    }
  }
  e.coluna = fim - inicio_da_linha;
  e.texto = std::move(mensagem);
  return e;
}

// An input iterator that tells how many bytes the parser has taken, so that
// each event can be placed in the text.
struct Cursor {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p;
  const char* inicio;
  // Points to a counter outside the iterator, because the parser works on its own copies and the
  // count must still reach Construtor.
  size_t* lidos;

  const char& operator*() const { return *p; }
  Cursor& operator++() {
    ++p;
    *lidos = static_cast<size_t>(p - inicio);
    return *this;
  }
  Cursor operator++(int) {
    Cursor antes = *this;
    // Goes through the prefix form so that the counter moves here too.
    ++*this;
    return antes;
  }
  bool operator==(const Cursor& outro) const { return p == outro.p; }
  bool operator!=(const Cursor& outro) const { return p != outro.p; }
};

bool espaco_json(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Builds the tree from the parser's events, refusing repeated names and
// deep nesting as it goes.
class Construtor {
 public:
  // lidos is kept by reference: an event that reads it gets the parser's position at that moment,
  // so the counter must outlive this object.
  Construtor(std::string_view texto, const size_t& lidos, std::span<const std::string_view> a_parte,
             std::optional<ErroDeLeitura>* repetido)
      : texto_(texto), lidos_(lidos), a_parte_(a_parte), repetido_(repetido) {}

  bool null() { return escalar(No::Tipo::Nulo, lidos_); }
  bool boolean(bool v) {
    No* no = novo();
    no->tipo = No::Tipo::Logico;
    no->logico = v;
    return fechar_escalar(no, lidos_);
  }
  bool number_unsigned(uint64_t v) {
    No* no = novo();
    no->tipo = No::Tipo::SemSinal;
    no->sem_sinal = v;
    // Numbers cannot use lidos_ directly, since their end is known only once the next byte has
    // been read.
    return fechar_escalar(no, fim_do_numero());
  }
  bool number_integer(int64_t v) {
    No* no = novo();
    no->tipo = No::Tipo::ComSinal;
    no->com_sinal = v;
    return fechar_escalar(no, fim_do_numero());
  }
  bool number_float(double v, const std::string& escrito) {
    No* no = novo();
    no->tipo = No::Tipo::Real;
    no->real = v;
    // Keeps the digits as written, since a double would not show them exactly in an error message.
    no->texto = escrito;
    // The parser falls back to a double for integers beyond 64 bits.
    no->inteiro_grande = escrito.find_first_of(".eE") == std::string::npos;
    return fechar_escalar(no, fim_do_numero());
  }
  bool string(std::string& v) {
    No* no = novo();
    no->tipo = No::Tipo::Texto;
    no->texto = std::move(v);
    return fechar_escalar(no, lidos_);
  }
  bool binary(Json::binary_t&) { return false; }  // never produced by the JSON parser

  bool start_object(size_t) { return abrir(No::Tipo::Objeto); }
  bool start_array(size_t) { return abrir(No::Tipo::Lista); }
  bool end_object() { return fechar(); }
  bool end_array() { return fechar(); }

  bool key(std::string& nome) {
    // A stack of one means a member of the root object, the only level at which names can be read
    // apart. The flag then holds until the next root name.
    if (pilha_.size() == 1) {
      no_a_parte_ = std::find(a_parte_.begin(), a_parte_.end(), nome) != a_parte_.end();
      inicio_a_parte_ = lidos_;
    }
    // Repeated names are allowed inside a member read apart, but the root's own names are still
    // checked, including that member's.
    const bool nomes_livres = no_a_parte_ && pilha_.size() > 1;
    if (!nomes_livres && !nomes_.back().insert(nome).second) {
      auto falha = erro_em(texto_, lidos_, Categoria::Data, "duplicate field `" + nome + "`");
      if (!repetido_) {
        falha_ = std::move(falha);
        return false;
      }
      // Later repetitions do not replace the first one recorded.
      if (!*repetido_) *repetido_ = std::move(falha);
    }
    // The value starts as an empty node, and novo() hands out this slot when the value's event
    // arrives.
    pilha_.back()->membros.push_back(Membro{std::move(nome), No{}});
    return true;
  }

  bool parse_error(size_t posicao, const std::string& lido, const nlohmann::detail::exception& ex) {
    // A failure already recorded by an event is kept, as it is the more precise one.
    if (falha_) return false;
    if (completo_) {
      // Something other than white space follows the value.
      size_t i = raiz_.fim;
      while (i < texto_.size() && espaco_json(texto_[i])) ++i;
      // In "1 x" the value ends at 1 and the first foreign byte is at index 2, so the error is
      // placed at column 3.
      falha_ = erro_em(texto_, i + 1, Categoria::Syntax, "trailing characters");
    } else if (posicao > texto_.size()) {
      falha_ = erro_em(texto_, texto_.size(), Categoria::Eof, mensagem_de_fim(ex.what()));
    } else {
      falha_ = erro_em(texto_, posicao, Categoria::Syntax, mensagem_de_sintaxe(ex.what(), lido));
    }
    return false;
  }

  std::optional<ErroDeLeitura>& falha() { return falha_; }
  No& raiz() { return raiz_; }

 private:
  // The slot for the next value: the root, the next list item, or the value
  // of the member whose name came last.
  No* novo() {
    if (pilha_.empty()) return &raiz_;
    No* topo = pilha_.back();
    if (topo->tipo == No::Tipo::Lista) {
      topo->itens.emplace_back();
      return &topo->itens.back();
    }
    return &topo->membros.back().valor;
  }
  bool escalar(No::Tipo tipo, size_t fim) {
    No* no = novo();
    no->tipo = tipo;
    return fechar_escalar(no, fim);
  }
  bool fechar_escalar(No* no, size_t fim) {
    // The end must be set before the text is kept, because guardar_se_a_parte cuts at it.
    no->fim = fim;
    guardar_se_a_parte(no);
    if (pilha_.empty()) completo_ = true;
    return true;
  }
  // The value of the member read apart has just ended: keep its text.
  void guardar_se_a_parte(No* no) {
    // With one container open, the value that just ended belongs directly to the root; anything
    // deeper is part of a larger value still being read.
    if (!no_a_parte_ || pilha_.size() != 1) return;
    // In {"a": [1]} the name ends at 4 and the value at 9, so the slice is ": [1]" and the loop
    // below leaves "[1]".
    std::string_view t = texto_.substr(inicio_a_parte_, std::min(no->fim, texto_.size()) - inicio_a_parte_);
    while (!t.empty() && (espaco_json(t.front()) || t.front() == ':')) t.remove_prefix(1);
    no->bruto = std::string(t);
  }
  // The parser has read one byte past a number (its delimiter) unless the
  // text ended; a number always ends in a digit.
  size_t fim_do_numero() const {
    // For "[12,5]" the parser has read 4 bytes when 12 is reported; stepping back over the comma
    // gives 3.
    size_t fim = std::min(lidos_, texto_.size());
    while (fim > 0 && !(texto_[fim - 1] >= '0' && texto_[fim - 1] <= '9')) --fim;
    return fim;
  }
  bool abrir(No::Tipo tipo) {
    // With 128 containers open the next one is refused, whether object or list.
    if (pilha_.size() >= kProfundidadeMaxima) {
      falha_ = erro_em(texto_, lidos_, Categoria::Syntax, "recursion limit exceeded");
      return false;
    }
    // Pointers to the open containers stay valid: only the innermost one grows.
    No* no = novo();
    no->tipo = tipo;
    pilha_.push_back(no);
    // Lists get a set too, though they have no names, so that both stacks keep the same height.
    nomes_.emplace_back();
    return true;
  }
  bool fechar() {
    No* fechado = pilha_.back();
    fechado->fim = lidos_;
    // Popped before the text is kept, so that a closed container meets the same one-open-container
    // test as a scalar.
    pilha_.pop_back();
    nomes_.pop_back();
    guardar_se_a_parte(fechado);
    if (pilha_.empty()) completo_ = true;
    return true;
  }
  std::string mensagem_de_fim(std::string_view texto) const {
    // Checked first, because a string cut short is more exact than the container around it.
    if (texto.find("missing closing quote") != std::string_view::npos) return "EOF while parsing a string";
    if (pilha_.empty()) return "EOF while parsing a value";
    return pilha_.back()->tipo == No::Tipo::Lista ? "EOF while parsing a list" : "EOF while parsing an object";
  }
  // The parser's own text without its prefix and without the bytes it read
  // (they may be part of a secret).
  static std::string mensagem_de_sintaxe(std::string texto, const std::string& lido) {
    auto inicio = texto.find("syntax error");
    // The library words its overflow error differently, as for 1e400, so a text without the usual
    // phrase is taken as a number out of range.
    if (inicio == std::string::npos) return "number out of range";
    texto.erase(0, inicio);
    const std::string citacao = "; last read: '" + lido + "'";
    if (auto p = texto.find(citacao); p != std::string::npos) texto.erase(p, citacao.size());
    return texto;
  }

  std::string_view texto_;
  const size_t& lidos_;
  std::span<const std::string_view> a_parte_;
  std::optional<ErroDeLeitura>* repetido_;  // where a repetition goes when it does not stop the parse
  bool no_a_parte_ = false;                 // inside the value of a member read apart
  size_t inicio_a_parte_ = 0;               // just past that member's name
  No raiz_;
  std::vector<No*> pilha_;
  std::vector<std::unordered_set<std::string>> nomes_;
  bool completo_ = false;
  std::optional<ErroDeLeitura> falha_;
};

// Numbers and booleans are quoted in the description, but a string is named by type alone, so its
// content does not reach error messages.
std::string descrever(const No& no) {
  switch (no.tipo) {
    case No::Tipo::Nulo:
      return "null";
    case No::Tipo::Logico:
      return no.logico ? "boolean `true`" : "boolean `false`";
    case No::Tipo::SemSinal:
      return "integer `" + std::to_string(no.sem_sinal) + "`";
    case No::Tipo::ComSinal:
      return "integer `" + std::to_string(no.com_sinal) + "`";
    case No::Tipo::Real:
      return (no.inteiro_grande ? "integer `" : "floating point `") + no.texto + "`";
    case No::Tipo::Texto:
      return "string";
    case No::Tipo::Lista:
      return "sequence";
    case No::Tipo::Objeto:
      return "map";
  }
  return "value";
}

}  // namespace

Resultado<No, ErroDeLeitura> analisar(std::string_view texto, size_t teto, std::span<const std::string_view> a_parte,
                                      std::optional<ErroDeLeitura>* repetido) {
  // Checked before any parsing; a text of exactly teto bytes is accepted.
  if (texto.size() > teto) return erro(entrada_grande_demais(teto));
  size_t lidos = 0;
  Construtor construtor(texto, lidos, a_parte, repetido);
  Cursor inicio{texto.data(), texto.data(), &lidos};
  Cursor fim{texto.data() + texto.size(), texto.data(), &lidos};
  bool ok = false;
  try {
    // The last two arguments demand that nothing follow the value and refuse comments.
    ok = Json::sax_parse(inicio, fim, &construtor, Json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    // The parser reports through parse_error; this is only a guard (memory).
    return erro(erro_em(texto, lidos, Categoria::Syntax, e.what()));
  }
  // Comes before the plain check of ok, because the recorded failure carries the exact position
  // and message.
  if (construtor.falha()) return erro(std::move(*construtor.falha()));
  if (!ok) return erro(erro_em(texto, lidos, Categoria::Syntax, "invalid JSON"));
  // The parser takes a zero byte for the end of the input: what follows the
  // value must still be white space only.
  size_t i = construtor.raiz().fim;
  while (i < texto.size() && espaco_json(texto[i])) ++i;
  if (i < texto.size()) return erro(erro_em(texto, i + 1, Categoria::Syntax, "trailing characters"));
  return std::move(construtor.raiz());
}

ErroDeLeitura erro_de_dados(std::string_view texto, Falha falha) {
  return erro_em(texto, falha.fim, Categoria::Data, std::move(falha.texto));
}

Falha tipo_errado(const No& no, std::string_view esperado) {
  return Falha{no.fim, "invalid type: " + descrever(no) + ", expected " + std::string(esperado)};
}

Talvez ler_valor(const No& no, std::string& destino) {
  if (no.tipo != No::Tipo::Texto) return tipo_errado(no, "a string");
  destino = no.texto;
  return std::nullopt;
}

Talvez ler_valor(const No& no, bool& destino) {
  if (no.tipo != No::Tipo::Logico) return tipo_errado(no, "a boolean");
  destino = no.logico;
  return std::nullopt;
}

Talvez ler_valor(const No& no, double& destino) {
  switch (no.tipo) {
    case No::Tipo::SemSinal:
      // Whole numbers are accepted as doubles; beyond 2^53 they may be rounded.
      destino = static_cast<double>(no.sem_sinal);
      return std::nullopt;
    case No::Tipo::ComSinal:
      destino = static_cast<double>(no.com_sinal);
      return std::nullopt;
    case No::Tipo::Real:
      destino = no.real;
      return std::nullopt;
    default:
      return tipo_errado(no, "f64");
  }
}

Talvez ler_valor(const No& no, Json& destino) {
  destino = para_json(no);
  return std::nullopt;
}

Talvez ler_valor(const No& no, TextoBruto& destino) {
  // The raw text exists only on root members whose names were given to analisar in a_parte.
  if (!no.bruto) return tipo_errado(no, "a member read apart");
  destino.texto = *no.bruto;
  return std::nullopt;
}

// Returns sign and magnitude apart, so that one routine serves signed and unsigned targets of
// different widths. On a failure neither output is set.
Talvez ler_inteiro(const No& no, int64_t minimo, uint64_t maximo, std::string_view nome, bool& negativo,
                   uint64_t& magnitude) {
  auto fora = [&](const std::string& escrito) {
    return Falha{no.fim, "invalid value: integer `" + escrito + "`, expected " + std::string(nome)};
  };
  switch (no.tipo) {
    case No::Tipo::SemSinal:
      if (no.sem_sinal > maximo) return fora(std::to_string(no.sem_sinal));
      negativo = false;
      magnitude = no.sem_sinal;
      return std::nullopt;
    case No::Tipo::ComSinal:
      if (no.com_sinal >= 0) {  // "-0"
        negativo = false;
        magnitude = static_cast<uint64_t>(no.com_sinal);
        return std::nullopt;
      }
      // The minimum is compared with negative values and the maximum with the others, so an
      // unsigned target passes 0 and refuses -1.
      if (no.com_sinal < minimo) return fora(std::to_string(no.com_sinal));
      negativo = true;
      // Adding one before negating avoids overflow at the smallest 64-bit value: -128 becomes 127,
      // then 128.
      magnitude = static_cast<uint64_t>(-(no.com_sinal + 1)) + 1;
      return std::nullopt;
    case No::Tipo::Real:
      // An integer too long for 64 bits is out of range, while 1.0 is of the wrong type even
      // though its value is whole.
      if (no.inteiro_grande) return fora(no.texto);
      return tipo_errado(no, nome);
    default:
      return tipo_errado(no, nome);
  }
}

Json para_json(const No& no) {
  switch (no.tipo) {
    case No::Tipo::Nulo:
      return nullptr;
    case No::Tipo::Logico:
      return no.logico;
    case No::Tipo::SemSinal:
      return no.sem_sinal;
    case No::Tipo::ComSinal:
      return no.com_sinal;
    case No::Tipo::Real:
      return no.real;
    case No::Tipo::Texto:
      return no.texto;
    case No::Tipo::Lista: {
      Json lista = Json::array();
      for (const No& item : no.itens) lista.push_back(para_json(item));
      return lista;
    }
    case No::Tipo::Objeto: {
      Json objeto = Json::object();
      // A name given twice (kept only when a repetition does not stop the
      // parse): the later member wins.
      for (const Membro& m : no.membros) objeto[m.nome] = para_json(m.valor);
      return objeto;
    }
  }
  return nullptr;
}

}  // namespace detalhe

const detalhe::No* Membros::achar(std::string_view nome, size_t posicao) const {
  // A record may be written as a list, in which case fields are found by position and names are
  // ignored. In an object the first member with the name is returned.
  if (no_.tipo == detalhe::No::Tipo::Lista) return posicao < no_.itens.size() ? &no_.itens[posicao] : nullptr;
  for (const detalhe::Membro& m : no_.membros)
    if (m.nome == nome) return &m.valor;
  return nullptr;
}

void Membros::faltou(std::string_view nome) {
  if (no_.tipo == detalhe::No::Tipo::Lista)
    faltou_na_lista_ = true;
  else
    guardar({no_.fim, "missing field `" + std::string(nome) + "`"});
}

void Membros::guardar(detalhe::Falha falha) {
  // Keeps the failure that ends earliest in the text, and the first one reported on a tie. A
  // missing field is placed at the object's end, so a bad value inside the object wins over it.
  if (!falha_ || falha.fim < falha_->fim) falha_ = std::move(falha);
}

detalhe::Talvez Membros::concluir() {
  // Three items for two declared fields give "invalid length 3, expected 2 elements". It goes
  // through guardar, so a bad item earlier in the list is still what gets reported.
  if (no_.tipo == detalhe::No::Tipo::Lista && (faltou_na_lista_ || no_.itens.size() > declarados_))
    guardar({no_.fim, "invalid length " + std::to_string(no_.itens.size()) + ", expected " +
                          std::to_string(declarados_) + " elements"});
  return falha_;
}

Resultado<std::string, ErroDeLeitura> ler_arquivo(const std::filesystem::path& caminho) {
  auto lido = plataforma::ler_arquivo_inteiro(caminho);
  if (!lido) {
    ErroDeLeitura e;
    e.categoria = Categoria::Io;
    // The path goes into the message, as Io errors have no line to point to.
    e.texto = caminho.string() + ": " + lido.erro().texto;
    return erro(std::move(e));
  }
  return std::move(lido).valor();
}

Resultado<Json, ErroDeLeitura> ler_json(std::string_view texto, size_t teto) {
  // No place is given for repetitions, so a repeated name makes the read fail.
  auto no = detalhe::analisar(texto, teto);
  if (!no) return erro(no.erro());
  return detalhe::para_json(*no);
}

Resultado<JsonComRepetido, ErroDeLeitura> ler_json_mesmo_repetido(std::string_view texto, size_t teto) {
  JsonComRepetido lido;
  // A repeated name lands in lido.repetido and the read still succeeds, so the caller has to look
  // at that field; other errors fail as usual.
  auto no = detalhe::analisar(texto, teto, {}, &lido.repetido);
  if (!no) return erro(no.erro());
  lido.valor = detalhe::para_json(*no);
  return lido;
}

}  // namespace orvan::leitura
