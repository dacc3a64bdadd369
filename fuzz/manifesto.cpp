// The update folder's files and the verified-state record on arbitrary bytes.
// Each input is read as:
//  - manifest.json, signed here with a key of this program, so that the
//    reading passes are reached: an accepted manifest keeps the bytes and
//    passes the validity rules, its versions are the top-level one; its
//    serie survives the record, which refuses a lower one;
//  - manifest.sig of a fixed manifest: accepted only when, trimmed, it is
//    the canonical Base64 of the one real signature;
//  - versao.json: an accepted hint is 64 lower-case hex digits;
//  - verificado.json: an accepted record is valid and comes back equal from
//    its own serialisation.
#include "atualizacao/manifesto.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "atualizacao/assinatura.hpp"
#include "atualizacao/verificado.hpp"

namespace {

using namespace orvan::atualizacao;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

struct Chave {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
  std::string publica_hex;
  std::string manifesto_fixo = "{\"formato\":1}";
  std::string assinatura_fixa;  // Base64 of the fixed manifest's signature

  Chave() {
    if (sodium_init() < 0) falhar("sodium_init");
    std::array<unsigned char, crypto_sign_SEEDBYTES> semente{};
    semente.fill(7);
    crypto_sign_seed_keypair(publica.data(), secreta.data(), semente.data());
    std::array<char, crypto_sign_PUBLICKEYBYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), publica.data(), publica.size());
    publica_hex = hex.data();
    assinatura_fixa = assinar(manifesto_fixo);
  }

  std::string assinar(std::string_view bytes) const {
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         secreta.data());
    std::array<char, sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)> b64{};
    sodium_bin2base64(b64.data(), b64.size(), sig.data(), sig.size(), sodium_base64_VARIANT_ORIGINAL);
    return b64.data();
  }
};

const Chave& chave() {
  static const Chave c;
  return c;
}

void conferir_manifesto(std::string_view bytes) {
  const Chave& c = chave();
  auto r = verificar_e_ler_manifesto(c.publica_hex, c.assinar(bytes), std::string(bytes));
  if (!r) {
    if (std::holds_alternative<ErroDeAssinatura>(r.erro())) falhar("assinatura valida recusada");
    if (auto* f = std::get_if<FormatoDesconhecido>(&r.erro()); f && f->formato == 1) falhar("formato 1 desconhecido");
    return;
  }
  const ManifestoVerificado& m = *r;
  if (m.bytes != bytes) falhar("bytes do manifesto alterados");
  if (m.versao.empty() || !exe_valido(m.exe) || m.exe.versao != m.versao) falhar("exe invalido aceito");
  if (m.launcher && (!exe_valido(*m.launcher) || m.launcher->versao != m.versao)) falhar("launcher invalido aceito");

  // What the run stores from it reads back the same.
  Verificado v = montar_verificado(m);
  auto de_volta = verificado_de_texto(serializar(v));
  if (!de_volta || de_volta->exe != v.exe || de_volta->launcher != v.launcher || de_volta->versao != v.versao ||
      de_volta->serie != m.serie || de_volta->remendos != m.remendos)
    falhar("registro do manifesto nao volta igual");
  // The replay guard: the manifest itself passes its own record, and a lower
  // serie never does.
  if (recusa_por_serie(*de_volta, m)) falhar("manifesto recusado pelo proprio registro");
  if (m.serie > 0) {
    ManifestoVerificado anterior = m;
    anterior.serie = m.serie - 1;
    if (!recusa_por_serie(*de_volta, anterior)) falhar("serie menor aceita");
  }
}

void conferir_assinatura(std::string_view texto) {
  const Chave& c = chave();
  if (!assinatura_confere(c.publica_hex, texto, c.manifesto_fixo)) return;
  std::string_view aparado;
  if (!aparar_espacos_unicode(texto, aparado) || aparado != c.assinatura_fixa) falhar("assinatura nao canonica aceita");
}

void conferir_dica(std::string_view bytes) {
  auto dica = ler_dica(bytes);
  if (dica && !hex_minusculo_64(*dica)) falhar("dica fora da forma aceita");
}

void conferir_verificado(std::string_view bytes) {
  auto v = verificado_de_texto(bytes);
  if (!v) return;
  if (v->versao.empty() || !hex_minusculo_64(v->manifesto_sha256) || !exe_valido(v->exe) ||
      (v->launcher && !exe_valido(*v->launcher)))
    falhar("registro invalido aceito");
  auto de_volta = verificado_de_texto(serializar(*v));
  if (!de_volta || de_volta->versao != v->versao || de_volta->manifesto_sha256 != v->manifesto_sha256 ||
      de_volta->exe != v->exe || de_volta->launcher != v->launcher || de_volta->serie != v->serie ||
      de_volta->remendos != v->remendos)
    falhar("registro nao volta igual");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), tamanho);
  conferir_manifesto(bytes);
  conferir_assinatura(bytes);
  conferir_dica(bytes);
  conferir_verificado(bytes);
  return 0;
}
