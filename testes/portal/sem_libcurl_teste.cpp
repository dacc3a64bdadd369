// Without libcurl the portal's usual texts stay, and the log says why: the
// load error follows them.
#include <gtest/gtest.h>

#include "apoio/registro_capturado.hpp"
#include "plataforma/curl_tardio.hpp"
#include "portal/contrato.hpp"
#include "portal/endereco.hpp"

namespace orvan {
namespace {

TEST(SemLibcurl, OTextoDeSempreLevaOErroDoCarregamento) {
  teste::RegistroCapturado registro;
  plataforma::OutraBibliotecaCurl ausente("libcurl-que-nao-existe.so.4");
  const std::string motivo =
      "libcurl nao carregada: libcurl-que-nao-existe.so.4: cannot open shared object file: No such file or directory";

  auto cliente = cliente_do_portal(std::chrono::seconds(1));
  ASSERT_FALSE(cliente.ok());
  EXPECT_TRUE(cliente.erro().configuracao);
  EXPECT_EQ(registro.linhas(),
            std::vector<std::string>{"[portal] configuracao: nao foi possivel montar o cliente HTTP: " + motivo});

  auto url = Url::ler("https://portal.exemplo.com/");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.erro(), "sem memoria para a URL: " + motivo);
}

}  // namespace
}  // namespace orvan
