/*
 * Checks both ends of a PKCE sign-in. conferir_pedido splits the authorisation query into raw
 * pairs and compares them raw as well as decoded, so a wrong encoding shows even when the decoded
 * value is right. Its redirect and challenge are what a caller keeps as a CodigoEmitido. Later
 * ler_troca turns the posted body into a Troca, and conferir_troca sets that against the kept
 * values, hashing the verifier with s256.
 */
#include "comum/consentimento_google.hpp"

#include <sodium.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <regex>

namespace orvan::ferramentas {

namespace {

const std::regex& base64url() {
  static const std::regex r(R"([A-Za-z0-9_-]+)");
  return r;
}

}  // namespace

// libsodium, so the check shares neither the launcher's digest nor its encoder.
std::string s256(std::string_view verificador) {
  unsigned char resumo[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumo, reinterpret_cast<const unsigned char*>(verificador.data()), verificador.size());
  // 32 digest bytes take 43 characters without padding (ten groups of 3 bytes give 40, the last 2
  // bytes give 3), plus the closing zero, so 64 is enough.
  char b64[64] = {};
  sodium_bin2base64(b64, sizeof b64, resumo, sizeof resumo, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return b64;
}

std::string codificar_formulario(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
      r += static_cast<char>(c);
    } else if (c == ' ') {
      r += '+';
    } else {
      r += '%';
      // High half first, in upper case: ':' is 0x3A, so 3 and 10 give "%3A". conferir_pedido
      // compares this text exactly, so "%3a" from the launcher would be reported.
      r += kHex[c >> 4];
      r += kHex[c & 15];
    }
  }
  return r;
}

std::string decodificar_formulario(std::string_view s) {
  std::string r;
  // A '%' without two hex digits after it is copied as it stands, so a cut-off "%4" at the end is
  // neither read past nor an error.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      r += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

bool volta_de_loopback(const std::string& uri) {
  static const std::regex r(R"(http://127\.0\.0\.1:[1-9][0-9]{0,4})");
  return std::regex_match(uri, r);
}

ConferenciaDoPedido conferir_pedido(std::string_view consulta) {
  // The pairs in the order they were written, values still encoded.
  std::vector<std::pair<std::string, std::string>> pares;
  // The bound is <= so that the text after a final '&' still counts as a pair: "a=1&" gives
  // ("a","1") and ("",""). An empty query gives one empty pair, which the key comparison below
  // rejects.
  for (size_t i = 0; i <= consulta.size();) {
    size_t e = consulta.find('&', i);
    if (e == std::string_view::npos) e = consulta.size();
    std::string_view par = consulta.substr(i, e - i);
    size_t igual = par.find('=');
    pares.emplace_back(std::string(par.substr(0, igual)),
                       igual == std::string_view::npos ? "" : std::string(par.substr(igual + 1)));
    i = e + 1;
  }
  // The first of repeated keys wins, and a missing key reads like an empty value; the comparison
  // with kChaves tells these cases apart.
  auto bruto = [&](const std::string& chave) -> std::string {
    for (const auto& [k, v] : pares)
      if (k == chave) return v;
    return "";
  };
  auto valor = [&](const std::string& chave) { return decodificar_formulario(bruto(chave)); };

  ConferenciaDoPedido c;
  c.pedido = {valor("client_id"), valor("redirect_uri"), valor("state"), valor("code_challenge")};
  const PedidoDeAutorizacao& p = c.pedido;
  // Judged on decoded values and apart from `falhas`: a query with its pairs in another order can
  // be usable and still be reported.
  c.utilizavel = volta_de_loopback(p.redirect_uri) && valor("response_type") == "code" &&
                 valor("code_challenge_method") == "S256" && !p.code_challenge.empty() && !p.state.empty();

  static const std::vector<std::string> kChaves = {"client_id", "redirect_uri",   "response_type",         "scope",
                                                   "state",     "code_challenge", "code_challenge_method", "prompt"};
  std::vector<std::string> chaves;
  for (const auto& [k, v] : pares) chaves.push_back(k);
  // One comparison catches missing, extra, repeated and reordered keys. Returning here lets the
  // value checks below count on each key being there exactly once.
  if (chaves != kChaves) {
    c.falhas.push_back("pares fora da ordem ou faltando: " + std::string(consulta));
    return c;
  }
  // Encoding the decoded value again must give back the raw text, so an address with a bare "://"
  // fails here although it decodes to the same redirect.
  if (bruto("redirect_uri") != codificar_formulario(p.redirect_uri))
    c.falhas.push_back("redirect_uri sem codificacao de formulario");
  if (!volta_de_loopback(p.redirect_uri)) c.falhas.push_back("redirect_uri: " + p.redirect_uri);
  if (bruto("response_type") != "code") c.falhas.push_back("response_type: " + bruto("response_type"));
  if (bruto("scope") != "openid+email+profile") c.falhas.push_back("scope: " + bruto("scope"));
  // 22 characters is the unpadded Base64 length of 16 bytes, and 43 that of 32 bytes, the size of
  // a SHA-256 digest.
  if (p.state.size() != 22 || !std::regex_match(p.state, base64url())) c.falhas.push_back("state: " + p.state);
  if (p.code_challenge.size() != 43 || !std::regex_match(p.code_challenge, base64url()))
    c.falhas.push_back("code_challenge: " + p.code_challenge);
  if (bruto("code_challenge_method") != "S256")
    c.falhas.push_back("code_challenge_method: " + bruto("code_challenge_method"));
  if (bruto("prompt") != "select_account") c.falhas.push_back("prompt: " + bruto("prompt"));
  return c;
}

std::optional<Troca> ler_troca(const std::string& corpo, std::string* falha) {
  // The ordered type keeps the members as written. The plain one sorts them, and since the three
  // expected names are already alphabetical, a wrong order would go unnoticed. Malformed text
  // gives a discarded value, not an exception, and fails is_object.
  auto j = nlohmann::ordered_json::parse(corpo, nullptr, false);
  auto recusar = [&](const std::string& motivo) -> std::optional<Troca> {
    if (falha) *falha = motivo;
    return std::nullopt;
  };
  if (!j.is_object()) return recusar("troca sem objeto JSON: " + corpo);
  std::vector<std::string> chaves;
  for (const auto& [k, v] : j.items()) {
    if (!v.is_string()) return recusar("troca com membro que nao e texto: " + corpo);
    chaves.push_back(k);
  }
  if (chaves != std::vector<std::string>{"code", "code_verifier", "redirect_uri"})
    return recusar("troca com outros membros: " + corpo);
  return Troca{j["code"], j["code_verifier"], j["redirect_uri"]};
}

// Does not look at `code`: the caller must already have found `emitido` by it. An empty list means
// the exchange is accepted.
std::vector<std::string> conferir_troca(const Troca& t, const CodigoEmitido& emitido) {
  std::vector<std::string> f;
  if (t.code_verifier.size() != 43)
    f.push_back("code_verifier com " + std::to_string(t.code_verifier.size()) + " caracteres");
  if (s256(t.code_verifier) != emitido.code_challenge) f.push_back("S256(code_verifier) difere do code_challenge");
  if (t.redirect_uri != emitido.redirect_uri)
    f.push_back("redirect_uri difere: " + nlohmann::json(t.redirect_uri).dump());
  return f;
}

}  // namespace orvan::ferramentas
