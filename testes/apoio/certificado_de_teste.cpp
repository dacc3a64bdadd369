/*
 * Builds a P-256 key and a certificate signed with it, then writes both as PEM files. Each OpenSSL
 * object sits in a unique_ptr with its own free function, so an exception from exigir at a later
 * step releases what was made before.
 */
#include "certificado_de_teste.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace orvan::teste {

namespace {

// Turns a C free function into a deleter type without state, so the pointer stays as small as a
// raw one.
template <auto Liberar>
struct Liberador {
  template <class T>
  void operator()(T* p) const {
    Liberar(p);
  }
};
using Chave = std::unique_ptr<EVP_PKEY, Liberador<EVP_PKEY_free>>;
using Certificado = std::unique_ptr<X509, Liberador<X509_free>>;
using Extensao = std::unique_ptr<X509_EXTENSION, Liberador<X509_EXTENSION_free>>;

void exigir(bool ok, const char* passo) {
  if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + passo);
}

void gravar(const std::filesystem::path& caminho, const auto& escrever) {
  std::unique_ptr<FILE, Liberador<std::fclose>> f(std::fopen(caminho.c_str(), "w"));
  // A failed open gives a null pointer, which throws here before the writer is called.
  exigir(f && escrever(f.get()), "gravar PEM");
}

}  // namespace

CertificadoDeTeste gerar_certificado(const std::filesystem::path& pasta) {
  Chave chave(EVP_EC_gen("P-256"));
  exigir(chave != nullptr, "chave");
  Certificado c(X509_new());
  exigir(c != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), 1);
  // Starts a minute in the past, so a small clock difference does not make it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 24 * 3600);
  X509_set_pubkey(c.get(), chave.get());
  X509_NAME* nome = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, as in any self-signed certificate.
  X509_set_issuer_name(c.get(), nome);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, c.get(), c.get(), nullptr, nullptr, 0);
  for (auto [id, valor] :
       {std::pair{NID_basic_constraints, "critical,CA:TRUE"}, std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
    Extensao e(X509V3_EXT_conf_nid(nullptr, &ctx, id, valor));
    // X509_add_ext stores a copy, so the extension made here is still freed by its own pointer.
    exigir(e && X509_add_ext(c.get(), e.get(), -1) == 1, "extensao");
  }
  // Signed last, since the signature covers all the fields and extensions set above.
  exigir(X509_sign(c.get(), chave.get(), EVP_sha256()) > 0, "assinar");

  CertificadoDeTeste saida{pasta / "certificado.pem", pasta / "chave.pem"};
  gravar(saida.certificado, [&](FILE* f) { return PEM_write_X509(f, c.get()) == 1; });
  gravar(saida.chave,
         [&](FILE* f) { return PEM_write_PrivateKey(f, chave.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1; });
  return saida;
}

}  // namespace orvan::teste
