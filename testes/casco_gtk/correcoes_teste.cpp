// With GPU compositing on, the DMA-BUF renderer is switched off only where
// the NVIDIA proprietary driver is loaded; with it off, the renderer is off
// and the UI process gets no render device. A value the user set is kept.
// Each value stays for WebKit's processes, and the programs the launcher
// starts itself get the user's environment back (none of the launcher's).
// The driver's entries are files under a folder of the test's own standing
// in for / (no machine here has that driver).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "apoio/pasta_temporaria.hpp"
#include "casco_gtk/correcoes.hpp"
#include "plataforma/ambiente.hpp"

namespace orvan::casco_gtk {
namespace {

void definir(const char* variavel, const char* valor) {
  if (valor)
    setenv(variavel, valor, 1);
  else
    unsetenv(variavel);
}

// What a program the launcher starts gets for `variavel`: the user's value.
void conferir_nos_filhos(const char* variavel, const char* do_usuario) {
  const std::string prefixo = std::string(variavel) + "=";
  const char* visto = nullptr;
  const auto ambiente = plataforma::ambiente_dos_filhos();
  for (const std::string& e : ambiente)
    if (e.starts_with(prefixo)) visto = e.c_str() + prefixo.size();
  if (do_usuario) {
    ASSERT_NE(visto, nullptr) << variavel << " nos filhos";
    EXPECT_STREQ(visto, do_usuario) << variavel << " nos filhos";
  } else {
    EXPECT_EQ(visto, nullptr) << variavel << "=" << visto << " nos filhos";
  }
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

// A start with the user's values (or none): what GTK and WebKit then see,
// and what the programs the launcher starts get (the user's values).
struct Variavel {
  const char* nome;
  const char* do_usuario;
  const char* esperado;
};
void iniciar_e_conferir(const std::filesystem::path& raiz, bool composicao, std::initializer_list<Variavel> variaveis,
                        const std::optional<std::string>& fornecedores_egl = std::nullopt) {
  for (const Variavel& v : variaveis) definir(v.nome, v.do_usuario);
  plataforma::esquecer_variaveis_so_do_launcher();
  aplicar_correcoes_de_ambiente(raiz, composicao, fornecedores_egl);
  for (const Variavel& v : variaveis) {
    conferir(v.nome, v.esperado);
    conferir_nos_filhos(v.nome, v.do_usuario);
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
    iniciar_e_conferir(raiz.caminho(), c.composicao,
                       {{"WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf_do_usuario, c.dmabuf},
                        {"WEBKIT_WEB_RENDER_DEVICE_FILE", c.dispositivo_do_usuario, c.dispositivo}});
  }
}

// With no session bus neither GTK nor WebKit goes looking for the
// accessibility bus; with one, or with an accessibility bus the user gave,
// both stay as they are. An empty address is no address. The programs the
// launcher starts get the user's values back.
TEST(Correcoes, SemBarramentoDeSessaoNinguemProcuraOBarramentoDeAcessibilidade) {
  struct Caso {
    const char* nome;
    const char* sessao;          // DBUS_SESSION_BUS_ADDRESS, or none
    bool socket_padrao;          // $XDG_RUNTIME_DIR/bus exists
    const char* do_usuario;      // AT_SPI_BUS_ADDRESS the user set, or none
    const char* sem_ponte;       // NO_AT_BRIDGE then, or none
    const char* acessibilidade;  // AT_SPI_BUS_ADDRESS then, or none
  } casos[] = {
      {"sem barramento", nullptr, false, nullptr, "1", "unix:path=/dev/null"},
      {"endereco de sessao", "unix:path=/tmp/qualquer", false, nullptr, nullptr, nullptr},
      {"socket no lugar padrao", nullptr, true, nullptr, nullptr, nullptr},
      {"acessibilidade do usuario", nullptr, false, "unix:path=/tmp/a11y", nullptr, "unix:path=/tmp/a11y"},
      {"acessibilidade vazia", nullptr, false, "", "1", "unix:path=/dev/null"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaTemporaria execucao;
    if (c.socket_padrao) {
      sockaddr_un endereco{};
      endereco.sun_family = AF_UNIX;
      const std::string caminho = (execucao / "bus").string();
      caminho.copy(endereco.sun_path, sizeof endereco.sun_path - 1);
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
      close(s);  // the socket file stays
    }
    setenv("XDG_RUNTIME_DIR", execucao.caminho().c_str(), 1);
    definir("DBUS_SESSION_BUS_ADDRESS", c.sessao);
    definir("AT_SPI_BUS_ADDRESS", c.do_usuario);
    unsetenv("NO_AT_BRIDGE");
    unsetenv("GTK_A11Y");
    plataforma::esquecer_variaveis_so_do_launcher();
    aplicar_correcoes_de_ambiente(execucao.caminho());
    conferir("NO_AT_BRIDGE", c.sem_ponte);
    conferir("GTK_A11Y", c.sem_ponte ? "none" : nullptr);
    conferir("AT_SPI_BUS_ADDRESS", c.acessibilidade);
    conferir_nos_filhos("NO_AT_BRIDGE", nullptr);
    conferir_nos_filhos("GTK_A11Y", nullptr);
    conferir_nos_filhos("AT_SPI_BUS_ADDRESS", c.do_usuario);
  }
  for (const char* v :
       {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y"})
    unsetenv(v);
}

// The values that cut memory are set before GTK and WebKit start and stay
// for WebKit's processes (a web process started again after a crash runs
// without the JIT too); a value the user set is neither changed nor taken
// out, and it is what the programs the launcher starts get. With
// compositing, GDK keeps GL.
TEST(Correcoes, OsValoresDeMemoriaFicamParaOWebKitENaoPassamAosFilhos) {
  struct Caso {
    const char* nome;
    bool composicao;
    const char* gl_do_usuario;  // GDK_GL and JSC_useJIT the user set, or none
    const char* jit_do_usuario;
    const char* gl;  // the values GTK and WebKit then see, or none
    const char* jit;
  } casos[] = {
      {"sem composicao", false, nullptr, nullptr, "disable", "0"},
      {"com composicao", true, nullptr, nullptr, nullptr, "0"},
      {"valores do usuario", false, "always", "1", "always", "1"},
      {"valores do usuario iguais aos do launcher", false, "disable", "0", "disable", "0"},
      {"valor do usuario vazio", false, "", "", "", ""},
  };
  teste::PastaTemporaria raiz;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    iniciar_e_conferir(raiz.caminho(), c.composicao,
                       {{"GDK_GL", c.gl_do_usuario, c.gl}, {"JSC_useJIT", c.jit_do_usuario, c.jit}});
  }
  for (const char* v : {"GDK_GL", "JSC_useJIT", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE",
                        "NO_AT_BRIDGE", "GTK_A11Y", "AT_SPI_BUS_ADDRESS"})
    unsetenv(v);
}

// The EGL vendor without a GPU goes to WebKit's processes only when nothing
// is composited, it was found, and the user chose no EGL vendors of their
// own; the programs the launcher starts (a game draws with the GPU) never
// get it.
TEST(Correcoes, OEglSemGpuSoSemComposicaoESemFornecedoresDoUsuario) {
  const std::string achado = "/opt/orvan/lib/orvan/egl_sem_gpu.json:/usr/share/glvnd/egl_vendor.d/50_mesa.json";
  struct Caso {
    const char* nome;
    bool composicao;
    bool encontrado;
    const char* arquivos_do_usuario;  // __EGL_VENDOR_LIBRARY_FILENAMES the user set, or none
    const char* pastas_do_usuario;    // __EGL_VENDOR_LIBRARY_DIRS the user set, or none
    const char* arquivos;             // __EGL_VENDOR_LIBRARY_FILENAMES WebKit then sees, or none
  } casos[] = {
      {"sem composicao", false, true, nullptr, nullptr, achado.c_str()},
      {"com composicao", true, true, nullptr, nullptr, nullptr},
      {"nao encontrado", false, false, nullptr, nullptr, nullptr},
      {"arquivos do usuario", false, true, "/etc/glvnd/nvidia.json", nullptr, "/etc/glvnd/nvidia.json"},
      {"pastas do usuario", false, true, nullptr, "/etc/glvnd/egl_vendor.d", nullptr},
  };
  teste::PastaTemporaria raiz;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    iniciar_e_conferir(raiz.caminho(), c.composicao,
                       {{"__EGL_VENDOR_LIBRARY_FILENAMES", c.arquivos_do_usuario, c.arquivos},
                        {"__EGL_VENDOR_LIBRARY_DIRS", c.pastas_do_usuario, c.pastas_do_usuario}},
                       c.encontrado ? std::optional(achado) : std::nullopt);
  }
  for (const char* v : {"__EGL_VENDOR_LIBRARY_FILENAMES", "__EGL_VENDOR_LIBRARY_DIRS", "GDK_GL", "JSC_useJIT",
                        "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE", "NO_AT_BRIDGE", "GTK_A11Y",
                        "AT_SPI_BUS_ADDRESS"})
    unsetenv(v);
}

}  // namespace
}  // namespace orvan::casco_gtk
