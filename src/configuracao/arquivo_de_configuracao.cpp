#include "configuracao/arquivo_de_configuracao.hpp"

#include <algorithm>
#include <limits>

#include "base/json.hpp"
#include "base/texto_ascii.hpp"
#include "configuracao/texto_json.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/pastas.hpp"

namespace orvan::configuracao {

namespace {

constexpr size_t kTamanhoDoPedaco = 1023;

// The text between the first double quote and the next one; no escapes.
// `fim` is the position of the closing quote.
std::optional<std::string_view> entre_aspas(std::string_view s, size_t& fim) {
  size_t abre = s.find('"');
  if (abre == std::string_view::npos) return std::nullopt;
  size_t fecha = s.find('"', abre + 1);
  if (fecha == std::string_view::npos) return std::nullopt;
  fim = fecha;
  return s.substr(abre + 1, fecha - abre - 1);
}

// A whole JSON value other than a string (a number, true, false, null, or an
// object or array written on the member's line): the writer can put it back
// as it stands and every reader sees the same value. Strings have their own
// rule below, which keeps their escapes as written.
bool valor_json_inteiro(std::string_view v) { return Json::accept(v); }

// A string's text between its quotes, as written, made into a JSON string:
// escape pairs are kept as they stand (so a \u escape still means the same
// character), and only raw control bytes, which JSON does not allow inside a
// string, are escaped.
std::string string_como_escrita(std::string_view cru) {
  std::string saida = "\"";
  for (size_t i = 0; i < cru.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(cru[i]);
    if (c == '\\' && i + 1 < cru.size()) {
      saida += cru[i];
      saida += cru[++i];
    } else if (c < 0x20) {
      saida += escapar_json(std::string_view(&cru[i], 1));
    } else {
      saida += cru[i];
    }
  }
  saida += '"';
  return saida;
}

// The value's text by the reader's rule, and its form when the writer can
// give it back: a string with nothing after its closing quote, or a whole
// JSON value.
ValorDoArquivo decodificar_valor(std::string_view v) {
  if (v.size() <= 1 || v.front() != '"') {
    ValorDoArquivo valor{std::string(v), std::nullopt};
    if (!v.empty() && valor_json_inteiro(v)) valor.forma = std::string(v);
    return valor;
  }
  std::string saida;
  for (size_t i = 1; i < v.size(); ++i) {
    char c = v[i];
    if (c == '"') {
      if (i + 1 != v.size()) return {saida, std::nullopt};  // more follows the string on its line
      return {saida, string_como_escrita(v.substr(1, i - 1))};
    }
    if (c != '\\') {
      saida += c;
      continue;
    }
    if (i + 1 >= v.size()) break;  // a lone backslash escapes nothing; no closing quote follows
    char e = v[++i];
    switch (e) {
      case '"':
        saida += '"';
        break;
      case '\\':
        saida += '\\';
        break;
      case '/':
        saida += '/';
        break;
      case 'b':
        saida += '\b';
        break;
      case 'f':
        saida += '\f';
        break;
      case 'n':
        saida += '\n';
        break;
      case 'r':
        saida += '\r';
        break;
      case 't':
        saida += '\t';
        break;
      default:  // \u and unknown escapes stay as written
        saida += '\\';
        saida += e;
    }
  }
  return {};  // no closing quote: an empty text, which has no form of its own
}

// A name the reader takes between quotes without escapes and the writer gives
// back the same: no backslash, no control byte.
bool nome_que_volta(std::string_view nome) {
  return std::none_of(nome.begin(), nome.end(),
                      [](char c) { return c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// The piece starts with the quoted name, which closes at `fim`, and only
// blanks and one colon follow it up to the end of `ate`.
bool nome_e_dois_pontos(std::string_view pedaco, size_t fim, std::string_view ate) {
  return pedaco.front() == '"' && aparar_brancos(ate.substr(fim + 1)) == ":";
}

// The reader's walk over the pieces, with what it needs to notice obstacles:
// how deep the structure is (0 outside the root object, 1 in it, 2 in a
// section), whether the root was closed, and the piece's line.
struct Leitor {
  LeituraDoArquivo leitura;
  std::string secao;
  int profundidade = 0;
  bool raiz_fechada = false;
  size_t linha = 1;

  void notar(const char* motivo) {
    if (!leitura.obstaculo) leitura.obstaculo = Obstaculo{linha, motivo};
  }

  void abrir_secao(std::string_view pedaco) {
    size_t fim = 0;
    auto nome = entre_aspas(pedaco, fim);
    secao = nome ? std::string(*nome) : std::string();
    if (!nome || !nome_e_dois_pontos(pedaco, fim, pedaco.substr(0, pedaco.size() - 1)) || !nome_que_volta(*nome))
      notar("uma linha que abre mais de um objeto ou um objeto sem nome");
    else if (raiz_fechada || profundidade != 1)
      notar("um objeto dentro de uma secao");
    else if (leitura.documento.count(secao))
      notar("uma secao repetida");
    leitura.documento[secao];
    ++profundidade;
  }

  void ler_membro(std::string_view pedaco) {
    size_t fim = 0;
    auto chave = entre_aspas(pedaco, fim);
    if (!chave || chave->empty()) return notar("uma linha que nao e secao nem membro");
    size_t dois_pontos = pedaco.find(':', fim);
    if (dois_pontos == std::string_view::npos) return notar("uma linha que nao e secao nem membro");
    std::string_view valor = aparar_brancos(pedaco.substr(dois_pontos + 1));
    if (!valor.empty() && valor.back() == ',') valor = aparar_brancos(valor.substr(0, valor.size() - 1));
    ValorDoArquivo decodificado = decodificar_valor(valor);
    const std::string nome(*chave);
    auto& membros = leitura.documento[secao];
    if (pedaco.front() != '"')
      notar("uma linha que nao e secao nem membro");
    else if (!nome_e_dois_pontos(pedaco, fim, pedaco.substr(0, dois_pontos + 1)) || !nome_que_volta(nome))
      notar("uma chave que a gravacao nao reescreve igual");
    else if (!decodificado.forma)
      notar("um valor que a gravacao nao reescreve igual");
    else if (raiz_fechada || profundidade != 2)
      notar("um membro fora de secao");
    else if (membros.count(nome))
      notar("uma chave repetida");
    membros[nome] = std::move(decodificado);
  }

  void ler_pedaco(std::string_view pedaco) {
    if (pedaco.find('\0') != std::string_view::npos) notar("um byte nulo");
    pedaco = aparar_brancos(pedaco.substr(0, pedaco.find('\0')));
    if (pedaco.empty()) return;
    if (pedaco.find('\r') != std::string_view::npos) notar("uma quebra de linha so com CR");
    if (raiz_fechada) notar("texto depois do fim do objeto");
    if (pedaco == "{") {
      if (profundidade != 0) notar("uma chave de abertura fora do lugar");
      ++profundidade;
      return;
    }
    if (pedaco == "}" || pedaco == "},") {
      if (profundidade == 0) notar("uma chave de fechamento a mais");
      if (profundidade > 0 && --profundidade == 0) raiz_fechada = true;
      return;
    }
    if (pedaco.back() == '{') return abrir_secao(pedaco);
    ler_membro(pedaco);
  }

  void terminar(bool com_conteudo) {
    if (com_conteudo && !raiz_fechada) notar("o objeto nao se fecha");
  }
};

}  // namespace

std::optional<std::filesystem::path> caminho_da_configuracao() {
  auto roaming = plataforma::pasta_roaming();
  if (!roaming) return std::nullopt;
  return *roaming / "VARK" / "OrvAN" / "config.json";
}

LeituraDoArquivo ler_com_obstaculos(std::string_view bytes) {
  Leitor leitor;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.starts_with(kBom)) {
    bytes.remove_prefix(kBom.size());
    leitor.leitura.com_bom = true;
  }
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t limite = std::min(kTamanhoDoPedaco, bytes.size() - pos);
    size_t quebra = bytes.substr(pos, limite).find('\n');
    size_t tamanho = quebra == std::string_view::npos ? limite : quebra + 1;
    if (quebra == std::string_view::npos && pos + tamanho < bytes.size())
      leitor.notar("uma linha de mais de 1023 bytes");
    leitor.ler_pedaco(bytes.substr(pos, tamanho));
    if (quebra != std::string_view::npos) ++leitor.linha;
    pos += tamanho;
  }
  leitor.terminar(!aparar_brancos(bytes).empty());
  return std::move(leitor.leitura);
}

DocumentoDeConfiguracao ler_documento_de_configuracao(std::string_view bytes) {
  return ler_com_obstaculos(bytes).documento;
}

MapaDeConfiguracao textos_do_documento(const DocumentoDeConfiguracao& documento) {
  MapaDeConfiguracao mapa;
  for (const auto& [secao, valores] : documento)
    for (const auto& [chave, valor] : valores) mapa[secao][chave] = valor.texto;
  return mapa;
}

MapaDeConfiguracao ler_texto_de_configuracao(std::string_view bytes) {
  return textos_do_documento(ler_documento_de_configuracao(bytes));
}

Resultado<std::optional<LeituraDoArquivo>> ler_arquivo_com_obstaculos(const std::filesystem::path& caminho) {
  auto bytes = plataforma::ler_arquivo_inteiro(caminho);
  if (!bytes) {
    if (bytes.erro().inexistente) return std::optional<LeituraDoArquivo>{};
    return erro(bytes.erro().texto);
  }
  return std::optional<LeituraDoArquivo>(ler_com_obstaculos(*bytes));
}

Resultado<std::optional<MapaDeConfiguracao>> ler_arquivo_de_configuracao(const std::filesystem::path& caminho) {
  auto lido = ler_arquivo_com_obstaculos(caminho);
  if (!lido) return erro(lido.erro());
  if (!*lido) return std::optional<MapaDeConfiguracao>{};
  return std::optional<MapaDeConfiguracao>(textos_do_documento((*lido)->documento));
}

std::optional<std::string> texto_de(const MapaDeConfiguracao& mapa, std::string_view secao, std::string_view chave) {
  auto s = mapa.find(std::string(secao));
  if (s == mapa.end()) return std::nullopt;
  auto v = s->second.find(std::string(chave));
  if (v == s->second.end()) return std::nullopt;
  return v->second;
}

int32_t inteiro_do_texto(std::optional<std::string_view> texto, int32_t padrao) {
  if (!texto || texto->empty()) return padrao;
  std::string_view s = *texto;
  bool negativo = false;
  if (s.front() == '-') {
    negativo = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return padrao;
  constexpr int64_t kTeto = std::numeric_limits<int64_t>::max();
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return padrao;
    int d = c - '0';
    n = n > (kTeto - d) / 10 ? kTeto : n * 10 + d;
  }
  if (negativo) n = -n;
  return static_cast<int32_t>(
      std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t inteiro_de(const MapaDeConfiguracao& mapa, std::string_view secao, std::string_view chave, int32_t padrao) {
  auto t = texto_de(mapa, secao, chave);
  return inteiro_do_texto(t ? std::optional<std::string_view>(*t) : std::nullopt, padrao);
}

}  // namespace orvan::configuracao
