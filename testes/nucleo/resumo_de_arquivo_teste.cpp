// The file digest.
#include <gtest/gtest.h>

#include "apoio/pasta_temporaria.hpp"
#include "nucleo/resumo_de_arquivo.hpp"

namespace orvan {
namespace {

TEST(Resumo, VetoresConhecidosEArquivoDeVariosPedacos) {
  teste::PastaTemporaria pasta;
  teste::gravar_arquivo(pasta / "vazio", "");
  teste::gravar_arquivo(pasta / "abc", "abc");
  // Standard SHA-256 digests of the empty message and of "abc"; an empty file must yield a digest
  // too, not an error.
  EXPECT_EQ(*sha256_do_arquivo(pasta / "vazio"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*sha256_do_arquivo(pasta / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Two whole pieces and one byte: the pieces must chain as one message.
  std::string grande = teste::bytes_de_teste(2 * kPedacoDoResumo + 1, 7);
  teste::gravar_arquivo(pasta / "grande", grande);
  EXPECT_EQ(*sha256_do_arquivo(pasta / "grande"), *sha256_dos_bytes(grande));
  // Losing the last byte changes the digest, so a reader that stopped after the two whole pieces
  // could not pass the check above.
  EXPECT_NE(*sha256_dos_bytes(grande), *sha256_dos_bytes(grande.substr(0, grande.size() - 1)));
}

TEST(Resumo, ArquivoAusenteEErro) {
  teste::PastaTemporaria pasta;
  auto r = sha256_do_arquivo(pasta / "nao-ha");
  ASSERT_FALSE(r.ok());
  // The error text has to name the file that was asked for.
  EXPECT_NE(r.erro().find("nao-ha"), std::string::npos);
}

}  // namespace
}  // namespace orvan
