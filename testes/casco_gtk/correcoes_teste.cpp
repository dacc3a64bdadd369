// With GPU compositing on, the DMA-BUF renderer is switched off only where
// the NVIDIA proprietary driver is loaded; with it off, the renderer is off
// and the UI process gets no render device. A value the user set is kept.
// The driver's entries are files under a folder of the test's own standing
// in for / (no machine here has that driver).
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/correcoes.hpp"

namespace orvan::casco_gtk {
namespace {

void definir(const char* variavel, const char* valor) {
  if (valor)
    setenv(variavel, valor, 1);
  else
    unsetenv(variavel);
}

void conferir(const char* variavel, const char* esperado) {
  const char* visto = std::getenv(variavel);
  if (esperado) {
    ASSERT_NE(visto, nullptr) << variavel;
    EXPECT_STREQ(visto, esperado) << variavel;
  } else {
    EXPECT_EQ(visto, nullptr) << variavel << "=" << visto;
  }
}

TEST(Correcoes, ORenderizadorDmaBufEODispositivoDeRenderizacaoSeguemAComposicaoEODriver) {
  struct Caso {
    const char* nome;
    bool composicao;
    const char* entrada_do_driver;  // created under the stand-in root, or none
    const char* dmabuf_do_usuario;  // the user's values, or none
    const char* dispositivo_do_usuario;
    const char* dmabuf;  // the values GTK then sees, or none
    const char* dispositivo;
  } casos[] = {
      {"composicao sem driver", true, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"composicao, driver em /proc", true, "proc/driver/nvidia/version", nullptr, nullptr, "1", nullptr},
      {"composicao, modulo em /sys", true, "sys/module/nvidia/refcnt", nullptr, nullptr, "1", nullptr},
      {"composicao, usuario liga o renderizador", true, "proc/driver/nvidia/version", "0", nullptr, "0", nullptr},
      {"composicao, usuario desliga sem o driver", true, nullptr, "1", nullptr, "1", nullptr},
      {"sem composicao", false, nullptr, nullptr, nullptr, "1", "/dev/null"},
      {"sem composicao, com o driver", false, "proc/driver/nvidia/version", nullptr, nullptr, "1", "/dev/null"},
      {"sem composicao, usuario liga o renderizador", false, nullptr, "0", nullptr, "0", nullptr},
      {"sem composicao, usuario escolhe o dispositivo", false, nullptr, nullptr, "/dev/dri/renderD128", "1",
       "/dev/dri/renderD128"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaTemporaria raiz;
    if (c.entrada_do_driver) {
      std::filesystem::create_directories((raiz / c.entrada_do_driver).parent_path());
      teste::gravar_arquivo(raiz / c.entrada_do_driver, "x\n");
    }
    definir("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf_do_usuario);
    definir("WEBKIT_WEB_RENDER_DEVICE_FILE", c.dispositivo_do_usuario);
    aplicar_correcoes_de_ambiente(raiz.caminho(), c.composicao);
    conferir("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf);
    conferir("WEBKIT_WEB_RENDER_DEVICE_FILE", c.dispositivo);
  }
}

}  // namespace
}  // namespace orvan::casco_gtk
