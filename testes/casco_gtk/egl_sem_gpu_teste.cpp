// The EGL vendor without a GPU, through the real libglvnd: one surfaceless
// display that initialises, no configuration, and nothing made from one.
// And the search for it: only a description that names our library, next to
// a library that loads and has libglvnd's entry point, is handed over.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/egl_sem_gpu.hpp"

namespace orvan::casco_gtk {
namespace {

namespace fs = std::filesystem;

// lib/orvan of this build tree, beside the programs' folder.
fs::path pasta_do_build() { return fs::path(ORVAN_BIN).parent_path() / "lib" / "orvan"; }

// libglvnd reads the variable at the process's first EGL call; each test
// runs in a process of its own.
TEST(EglSemGpu, UmaTelaSemConfiguracaoENadaFeitoDela) {
  const auto descricao = achar_egl_sem_gpu({pasta_do_build()});
  ASSERT_TRUE(descricao) << pasta_do_build();
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", descricao->c_str(), 1);

  const std::string extensoes = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  EXPECT_NE(extensoes.find("EGL_MESA_platform_surfaceless"), std::string::npos) << extensoes;
  // Only the surfaceless platform: an X11 or default display is none of ours.
  EXPECT_EQ(eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, EGL_DEFAULT_DISPLAY, nullptr), EGL_NO_DISPLAY);
  EXPECT_EQ(eglGetDisplay(EGL_DEFAULT_DISPLAY), EGL_NO_DISPLAY);

  EGLDisplay tela = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(tela, EGL_NO_DISPLAY);
  EGLint maior = 0, menor = 0;
  ASSERT_TRUE(eglInitialize(tela, &maior, &menor));
  EXPECT_EQ(maior * 10 + menor, 15);
  EXPECT_STREQ(eglQueryString(tela, EGL_VENDOR), "Orvan (sem GPU)");

  EGLint quantas = -1;
  EXPECT_TRUE(eglGetConfigs(tela, nullptr, 0, &quantas));
  EXPECT_EQ(quantas, 0);
  const EGLint pedido[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig configuracao = nullptr;
  quantas = -1;
  EXPECT_TRUE(eglChooseConfig(tela, pedido, &configuracao, 1, &quantas));
  EXPECT_EQ(quantas, 0);

  EXPECT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
  EXPECT_FALSE(eglBindAPI(EGL_OPENGL_API));
  const EGLint versao[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
  EXPECT_EQ(eglCreateContext(tela, nullptr, EGL_NO_CONTEXT, versao), EGL_NO_CONTEXT);
  EXPECT_EQ(eglGetError(), EGL_BAD_CONFIG);
  const EGLint tamanho[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  EXPECT_EQ(eglCreatePbufferSurface(tela, nullptr, tamanho), EGL_NO_SURFACE);
  EXPECT_NE(eglGetError(), EGL_SUCCESS);
  EXPECT_TRUE(eglMakeCurrent(tela, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
  EXPECT_TRUE(eglTerminate(tela));
  EXPECT_TRUE(eglReleaseThread());
}

// With the system's vendors after ours, as the launcher lists them, the
// surfaceless display is still ours and no GL driver is loaded.
TEST(EglSemGpu, AFrenteDosFornecedoresDoSistemaATelaEANossa) {
  const auto descricao = achar_egl_sem_gpu({pasta_do_build()});
  ASSERT_TRUE(descricao);
  const std::string lista = fornecedores_com_o_sem_gpu(*descricao, kPastasDeFornecedoresDoSistema);
  ASSERT_NE(lista, descricao->string()) << "no system vendor on this machine";
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", lista.c_str(), 1);

  EGLDisplay tela = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  ASSERT_NE(tela, EGL_NO_DISPLAY);
  ASSERT_TRUE(eglInitialize(tela, nullptr, nullptr));
  EXPECT_STREQ(eglQueryString(tela, EGL_VENDOR), "Orvan (sem GPU)");
  const std::string mapas = teste::ler_arquivo("/proc/self/maps");
  EXPECT_EQ(mapas.find("_dri.so"), std::string::npos);
  EXPECT_EQ(mapas.find("libLLVM"), std::string::npos);
  eglTerminate(tela);
}

// The list: ours, then each system folder's descriptions by name, as
// libglvnd takes them; what is no description, or would break the list, is
// left out, and a folder that does not exist adds nothing.
TEST(EglSemGpu, AListaTemANossaEDepoisAsDoSistemaEmOrdem) {
  teste::PastaTemporaria raiz;
  for (const char* arquivo : {"etc/50_mesa.json", "etc/10_nvidia.json", "etc/LEIAME", "etc/a:b.json",
                              "usr/20_outro.json", "usr/00_primeiro.json"})
    teste::gravar_arquivo(raiz / arquivo, "{}");
  fs::create_directories(raiz / "usr" / "pasta.json");
  EXPECT_EQ(fornecedores_com_o_sem_gpu("/x/egl_sem_gpu.json", {raiz / "etc", raiz / "falta", raiz / "usr"}),
            "/x/egl_sem_gpu.json:" + (raiz / "etc/10_nvidia.json").string() + ":" +
                (raiz / "etc/50_mesa.json").string() + ":" + (raiz / "usr/00_primeiro.json").string() + ":" +
                (raiz / "usr/20_outro.json").string());
  EXPECT_EQ(fornecedores_com_o_sem_gpu("/x/egl_sem_gpu.json", {}), "/x/egl_sem_gpu.json");
}

TEST(EglSemGpu, SoUmaDescricaoNossaJuntoDeUmaBibliotecaQueCarregaEEntregue) {
  const fs::path origem = pasta_do_build();
  const std::string descricao = teste::ler_arquivo(origem / kDescricaoDoEglSemGpu);
  // A library that loads but is no EGL vendor.
  const fs::path outra_biblioteca = "/usr/lib/x86_64-linux-gnu/libz.so.1";
  ASSERT_TRUE(fs::exists(outra_biblioteca));

  struct Caso {
    const char* nome;
    const char* pasta;                     // under the temporary folder
    std::optional<std::string> descricao;  // written as the description, or none
    std::optional<fs::path> biblioteca;    // copied as the library, or none
    std::optional<std::string> lixo;       // written as the library instead
    bool entregue;
  } casos[] = {
      {"inteiras", "boa", descricao, origem / kBibliotecaDoEglSemGpu, std::nullopt, true},
      {"sem descricao", "a", std::nullopt, origem / kBibliotecaDoEglSemGpu, std::nullopt, false},
      {"descricao de outra biblioteca", "b",
       R"({"file_format_version":"1.0.0","ICD":{"library_path":"libEGL_mesa.so.0"}})", origem / kBibliotecaDoEglSemGpu,
       std::nullopt, false},
      {"descricao que nao e JSON", "c", "{\"ICD\": ", origem / kBibliotecaDoEglSemGpu, std::nullopt, false},
      {"sem biblioteca", "d", descricao, std::nullopt, std::nullopt, false},
      {"biblioteca truncada", "e", descricao, std::nullopt, std::string("\x7f\x45LF\x02\x01\x01", 7), false},
      {"biblioteca que nao e de EGL", "f", descricao, outra_biblioteca, std::nullopt, false},
      {"dois pontos no caminho", "g:h", descricao, origem / kBibliotecaDoEglSemGpu, std::nullopt, false},
  };
  teste::PastaTemporaria raiz;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path pasta = raiz / c.pasta;
    fs::create_directories(pasta);
    if (c.descricao) teste::gravar_arquivo(pasta / kDescricaoDoEglSemGpu, *c.descricao);
    if (c.biblioteca) fs::copy_file(*c.biblioteca, pasta / kBibliotecaDoEglSemGpu);
    if (c.lixo) teste::gravar_arquivo(pasta / kBibliotecaDoEglSemGpu, *c.lixo);
    const auto achado = achar_egl_sem_gpu({pasta});
    if (c.entregue) {
      EXPECT_EQ(achado, pasta / kDescricaoDoEglSemGpu);
    } else {
      EXPECT_EQ(achado, std::nullopt);
      // The next folder is looked in.
      EXPECT_EQ(achar_egl_sem_gpu({pasta, raiz / "boa"}), raiz / "boa" / kDescricaoDoEglSemGpu);
    }
  }
  EXPECT_EQ(achar_egl_sem_gpu({raiz / "nao-existe"}), std::nullopt);
}

}  // namespace
}  // namespace orvan::casco_gtk
