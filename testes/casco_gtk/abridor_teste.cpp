// The opener with no desktop handler installed: GIO finds no application
// (empty XDG data folders), so the fallback runs xdg-open from PATH. The
// xdg-open here is a stand-in script that records its arguments, because no
// browser or file manager may open during tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/abridor.hpp"

namespace orvan::casco_gtk {
namespace {

using teste::PastaTemporaria;

// Waits for the stand-in to write its record (it runs detached).
std::string esperar_registro(const std::filesystem::path& arquivo) {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < prazo) {
    if (std::filesystem::exists(arquivo)) {
      auto texto = teste::ler_arquivo(arquivo);
      if (!texto.empty() && texto.back() == '\n') return texto;
    }
    std::this_thread::yield();
  }
  return {};
}

TEST(Abridor, SemAplicativoPadraoCaiNoXdgOpenPorVetorDeArgumentos) {
  PastaTemporaria pasta;
  std::filesystem::create_directories(pasta / "bin");
  std::filesystem::create_directories(pasta / "vazio");
  const auto registro = pasta / "abriu.txt";
  teste::gravar_arquivo(pasta / "bin" / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " +
                                                        (pasta / "parcial").string() + "\nprintf '\\n' >> " +
                                                        (pasta / "parcial").string() + "\n/bin/mv " +
                                                        (pasta / "parcial").string() + " " + registro.string() + "\n");
  chmod((pasta / "bin" / "xdg-open").c_str(), 0755);
  setenv("XDG_DATA_DIRS", (pasta / "vazio").c_str(), 1);
  setenv("XDG_DATA_HOME", (pasta / "vazio").c_str(), 1);
  setenv("PATH", (pasta / "bin").c_str(), 1);

  // A URL with characters a shell would act on goes through untouched.
  const std::string url = "https://portal.example/cadastro?a=1&b=$(id);x";
  auto aberto = abrir_com_o_sistema(url);
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  EXPECT_EQ(esperar_registro(registro), "[" + url + "]\n");

  // A folder goes as its file:// URI.
  std::filesystem::remove(registro);
  std::filesystem::create_directories(pasta / "com espaco");
  aberto = abrir_com_o_sistema((pasta / "com espaco").string());
  ASSERT_TRUE(aberto.ok()) << aberto.erro();
  EXPECT_EQ(esperar_registro(registro), "[file://" + (pasta / "com%20espaco").string() + "]\n");

  // Neither GIO nor xdg-open: both failures are named.
  setenv("PATH", (pasta / "vazio").c_str(), 1);
  aberto = abrir_com_o_sistema(url);
  ASSERT_FALSE(aberto.ok());
  EXPECT_NE(aberto.erro().find("GIO: "), std::string::npos) << aberto.erro();
  EXPECT_NE(aberto.erro().find("; xdg-open: "), std::string::npos) << aberto.erro();

  for (const char* invalido : {"", "pasta/relativa", "sem esquema"}) {
    SCOPED_TRACE(invalido);
    EXPECT_FALSE(abrir_com_o_sistema(invalido).ok());
  }
}

}  // namespace
}  // namespace orvan::casco_gtk
