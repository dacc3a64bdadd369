// The browser's return on the loopback port: the request-line reader fed in
// pieces, the UTF-8 check and the query decoding, on arbitrary bytes.
//  - the reader's outcome does not depend on how the bytes are cut into
//    pieces, and agrees with a reference written from the rule (the line is
//    what stands before the first CRLF, at most 8,192 bytes);
//  - the UTF-8 check agrees with a reference built on the table of
//    well-formed byte sequences;
//  - the last `code` and `state` the decoder gives are those of a plain split
//    of the query, and any value form-encoded into a return comes back whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "google/autorizacao.hpp"
#include "google/pedido_do_navegador.hpp"

namespace {

using orvan::google::LeitorDaLinha;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

LeitorDaLinha::Estado referencia_da_linha(std::string_view b, std::string_view& linha) {
  size_t p = b.find("\r\n");
  if (p != b.npos) {
    if (p > orvan::google::kTetoDaLinha) return LeitorDaLinha::Estado::Longa;
    linha = b.substr(0, p);
    return LeitorDaLinha::Estado::Linha;
  }
  const size_t teto = orvan::google::kTetoDaLinha;
  if (b.size() > teto + 1 || (b.size() == teto + 1 && b.back() != '\r')) return LeitorDaLinha::Estado::Longa;
  return LeitorDaLinha::Estado::Falta;
}

// Feeds `b` in pieces of the sizes `cortes` names (1 to 1,024 bytes), stopping
// at the first outcome other than Falta.
LeitorDaLinha::Estado ler_em_pedacos(std::string_view b, std::string_view cortes, std::string& linha) {
  LeitorDaLinha leitor;
  size_t i = 0, k = 0;
  LeitorDaLinha::Estado e = LeitorDaLinha::Estado::Falta;
  while (i < b.size() && e == LeitorDaLinha::Estado::Falta) {
    size_t n = cortes.empty() ? 1024 : 1 + static_cast<unsigned char>(cortes[k++ % cortes.size()]) * 4;
    n = std::min<size_t>(n, 1024);
    e = leitor.acrescentar(b.substr(i, n));
    i += n;
  }
  if (e == LeitorDaLinha::Estado::Linha) linha = std::string(leitor.linha());
  return e;
}

// Unicode's table of well-formed UTF-8 byte sequences.
bool utf8_de_referencia(std::string_view s) {
  auto em = [](unsigned char c, unsigned a, unsigned b) { return c >= a && c <= b; };
  for (size_t i = 0; i < s.size();) {
    auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
    unsigned c = b(0);
    if (c <= 0x7F) {
      i += 1;
    } else if (em(c, 0xC2, 0xDF) && em(b(1), 0x80, 0xBF)) {
      i += 2;
    } else if ((c == 0xE0 && em(b(1), 0xA0, 0xBF)) || (em(c, 0xE1, 0xEC) && em(b(1), 0x80, 0xBF)) ||
               (c == 0xED && em(b(1), 0x80, 0x9F)) || (em(c, 0xEE, 0xEF) && em(b(1), 0x80, 0xBF))) {
      if (!em(b(2), 0x80, 0xBF)) return false;
      i += 3;
    } else if ((c == 0xF0 && em(b(1), 0x90, 0xBF)) || (em(c, 0xF1, 0xF3) && em(b(1), 0x80, 0xBF)) ||
               (c == 0xF4 && em(b(1), 0x80, 0x8F))) {
      if (!em(b(2), 0x80, 0xBF) || !em(b(3), 0x80, 0xBF)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

int hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodificar(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexa(s[i + 1]) >= 0 && hexa(s[i + 2]) >= 0) {
      r += static_cast<char>(hexa(s[i + 1]) * 16 + hexa(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

// The last code and state of the query after the first "?" of the target (up to "#").
void pares_de_referencia(std::string_view alvo, std::optional<std::string>& code, std::optional<std::string>& state) {
  size_t q = alvo.find('?');
  if (q == alvo.npos) return;
  std::string_view consulta = alvo.substr(q + 1);
  consulta = consulta.substr(0, consulta.find('#'));
  while (!consulta.empty()) {
    size_t e = consulta.find('&');
    std::string_view par = consulta.substr(0, e);
    consulta = e == consulta.npos ? std::string_view() : consulta.substr(e + 1);
    size_t igual = par.find('=');
    std::string chave = decodificar(par.substr(0, igual));
    std::string valor = igual == par.npos ? std::string() : decodificar(par.substr(igual + 1));
    if (chave == "code") code = valor;
    if (chave == "state") state = valor;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view tudo(reinterpret_cast<const char*>(dados), tamanho);
  // The first bytes choose the pieces; the rest is what the browser sent.
  const size_t n_cortes = tudo.empty() ? 0 : static_cast<unsigned char>(tudo[0]) % 8;
  const std::string_view cortes = tudo.substr(std::min(tudo.size(), size_t{1}), n_cortes);
  const std::string_view bytes = tudo.substr(std::min(tudo.size(), 1 + n_cortes));

  std::string_view linha_esperada;
  const auto esperado = referencia_da_linha(bytes, linha_esperada);
  std::string linha, linha_inteira;
  if (ler_em_pedacos(bytes, cortes, linha) != esperado) falhar("resultado do leitor difere da referencia");
  if (ler_em_pedacos(bytes, {}, linha_inteira) != esperado) falhar("resultado depende dos pedacos");
  if (esperado == LeitorDaLinha::Estado::Linha && (linha != linha_esperada || linha_inteira != linha_esperada))
    falhar("linha difere da referencia");

  if (orvan::google::utf8_valido(bytes) != utf8_de_referencia(bytes)) falhar("UTF-8 difere da referencia");

  if (auto volta = orvan::google::ler_volta(bytes)) {
    if (!bytes.starts_with("GET /")) falhar("volta de uma linha que nao e GET /");
    std::string_view alvo = bytes.substr(4);
    alvo = alvo.substr(0, alvo.find(' '));
    std::optional<std::string> code, state;
    pares_de_referencia(alvo, code, state);
    if (volta->code != code || volta->state != state) falhar("pares diferem da divisao simples");
  }

  // Any two values, form-encoded into a return, come back whole.
  const size_t meio = bytes.size() / 2;
  const std::string code(bytes.substr(0, meio)), state(bytes.substr(meio));
  using orvan::google::codificar_formulario;
  auto volta = orvan::google::ler_volta("GET /?code=" + codificar_formulario(code) +
                                        "&state=" + codificar_formulario(state) + " HTTP/1.1");
  if (!volta || volta->code != code || volta->state != state || volta->erro) falhar("valor codificado nao voltou");
  return 0;
}
