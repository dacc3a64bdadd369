#include "casco_gtk/correcoes.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "plataforma/ambiente.hpp"

namespace orvan::casco_gtk {

using plataforma::variavel_so_do_launcher;

namespace {

bool tem(const char* variavel) {
  const char* v = std::getenv(variavel);
  return v && *v;
}

// Where libdbus and GDBus look for the session bus when no address is given.
bool barramento_de_sessao_no_lugar_padrao() {
  const char* pasta = std::getenv("XDG_RUNTIME_DIR");
  if (!pasta || !*pasta) return false;
  struct stat st {};
  return stat((std::string(pasta) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool ha_barramento_de_sessao() { return tem("DBUS_SESSION_BUS_ADDRESS") || barramento_de_sessao_no_lugar_padrao(); }

// The NVIDIA proprietary kernel driver is loaded (the open-source nouveau
// driver has neither entry).
bool driver_proprietario_da_nvidia(const std::filesystem::path& raiz) {
  std::error_code e;
  return std::filesystem::exists(raiz / "proc/driver/nvidia/version", e) ||
         std::filesystem::exists(raiz / "sys/module/nvidia", e);
}

}  // namespace

void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz, bool composicao,
                                   const std::optional<std::string>& fornecedores_egl) {
  // WebKitGTK 2.42 brought a DMA-BUF renderer that left windows blank with
  // the NVIDIA proprietary driver; there the shared-memory path, as fast for
  // a page this size, is used instead. Only there: nothing here reproduces
  // a blank window without it (under Xvfb with WEBKIT_DISABLE_DMABUF_RENDERER=0
  // and WebKitGTK 2.50 the Launcher tests pass, and orvan-launcher-composicao
  // paints too), and no machine here has that driver. Can go once the WebKitGTK
  // releases of the distributions we support draw with that driver; check by
  // starting the launcher there with WEBKIT_DISABLE_DMABUF_RENDERER=0.
  if (driver_proprietario_da_nvidia(raiz)) variavel_so_do_launcher("WEBKIT_DISABLE_DMABUF_RENDERER", "1");

  // Not a bug, a cost: with GPU compositing off the pages reach the window
  // as shared-memory bitmaps, yet the UI process still opens an EGL display
  // on the render device, loading Mesa and LLVM (tens of ms at start, about
  // 30 MB of RSS) for nothing. With the DMA-BUF renderer off and a render
  // device that is no device it opens none, and draws the same. A value the
  // user set wins, and the compositing launcher keeps both. Can go if
  // WebKitGTK stops opening EGL in the UI process when nothing is composited
  // (check the UI process's maps for libEGL_mesa on new releases).
  if (!composicao) {
    variavel_so_do_launcher("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    const char* desligado = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (desligado && std::string(desligado) != "0")
      variavel_so_do_launcher("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
  }

  // WebKitGTK 2.50's web process opens an EGL display while it makes each
  // page, before the page's own settings say nothing is composited, so it
  // loads Mesa's driver and with it LLVM (about 30 MiB of PSS in the web
  // process, its largest single cost) though it then draws the pages without
  // GL. It cannot go without a display: WebKit ends a web process that finds
  // none. Our vendor (egl_sem_gpu/), first in libglvnd's list, gives it one
  // that initialises and has no configuration, so no driver is loaded; the
  // pages are drawn the same. The system's vendors follow ours, for what ours
  // does not give. Only when nothing is composited, and not when the user
  // chose EGL vendors.
  // Can go when WebKitGTK stops opening EGL in the web process with
  // compositing off (check the web process's maps for swrast_dri and libLLVM
  // without it).
  if (!composicao && fornecedores_egl && !tem("__EGL_VENDOR_LIBRARY_DIRS"))
    variavel_so_do_launcher("__EGL_VENDOR_LIBRARY_FILENAMES", fornecedores_egl->c_str());

  // Not a bug, a cost: with no session bus, GTK's accessibility bridge still
  // goes looking for the accessibility bus (X property, then D-Bus
  // autolaunch) before the first window, and so does WebKit, which also has
  // the bus start an accessibility bus for it; all to find nothing, since no
  // screen reader can reach us without a session bus. An address that is no
  // bus tells WebKit there is none. With a session bus both stay on. Can go
  // if GTK and WebKit stop looking when there is no session bus.
  if (!ha_barramento_de_sessao() && !tem("AT_SPI_BUS_ADDRESS")) {
    variavel_so_do_launcher("NO_AT_BRIDGE", "1");
    variavel_so_do_launcher("GTK_A11Y", "none");
    variavel_so_do_launcher("AT_SPI_BUS_ADDRESS", "unix:path=/dev/null", true);
  }

  // Not a bug, a cost: GDK's X11 backend asks GLX about the screen's visuals
  // when it opens the display, which loads Mesa's driver and LLVM into the UI
  // process (about 20 MiB of PSS, every bench run) though nothing here draws
  // with GL when WebKit does not composite. The compositing launcher keeps
  // GL: WebKit's UI process may draw the composited page through GDK's GL
  // context. Can go if GDK stops probing GLX before a GL context is asked for
  // (check the UI process's maps for libLLVM without it).
  if (!composicao) variavel_so_do_launcher("GDK_GL", "disable");

  // Not a bug, a cost: the pages run little script, once, and JavaScriptCore's
  // JIT tiers cost the web process 6-8 MiB (the compilers' code paged in, the
  // executable memory, the compiled code) for no start-up gain measured here.
  // JavaScriptCore reads its JSC_ options when the web process starts, so a
  // web process started again after a crash runs without the JIT too, and so
  // does the UI process's own JavaScriptCore, which reads them at first use.
  variavel_so_do_launcher("JSC_useJIT", "0");
}

}  // namespace orvan::casco_gtk
