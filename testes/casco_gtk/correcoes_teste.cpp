// The DMA-BUF renderer is switched off only where the NVIDIA proprietary
// driver is loaded, and a value the user set is kept. The driver's entries
// are files under a folder of the test's own standing in for / (no machine
// here has that driver).
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/correcoes.hpp"

namespace orvan::casco_gtk {
namespace {

TEST(Correcoes, ORenderizadorDmaBufSoSaiComODriverDaNvidiaEOValorDoUsuarioFica) {
  struct Caso {
    const char* nome;
    const char* entrada_do_driver;  // created under the stand-in root, or none
    const char* do_usuario;         // the user's value, or none
    const char* esperado;           // the value GTK then sees, or none
  } casos[] = {
      {"sem driver", nullptr, nullptr, nullptr},
      {"driver em /proc", "proc/driver/nvidia/version", nullptr, "1"},
      {"modulo em /sys", "sys/module/nvidia/refcnt", nullptr, "1"},
      {"usuario liga o renderizador", "proc/driver/nvidia/version", "0", "0"},
      {"usuario desliga sem o driver", nullptr, "1", "1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaTemporaria raiz;
    if (c.entrada_do_driver) {
      std::filesystem::create_directories((raiz / c.entrada_do_driver).parent_path());
      teste::gravar_arquivo(raiz / c.entrada_do_driver, "x\n");
    }
    if (c.do_usuario)
      setenv("WEBKIT_DISABLE_DMABUF_RENDERER", c.do_usuario, 1);
    else
      unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    aplicar_correcoes_de_ambiente(raiz.caminho());
    const char* visto = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (c.esperado) {
      ASSERT_NE(visto, nullptr);
      EXPECT_STREQ(visto, c.esperado);
    } else {
      EXPECT_EQ(visto, nullptr) << visto;
    }
  }
}

}  // namespace
}  // namespace orvan::casco_gtk
