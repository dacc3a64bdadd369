#include "casco_gtk/correcoes.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace orvan::casco_gtk {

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

}  // namespace

void aplicar_correcoes_de_ambiente() {
  // WebKitGTK 2.42+ draws through a DMA-BUF renderer that leaves windows
  // blank on several GPU drivers (NVIDIA proprietary, some virtual GPUs).
  // The shared-memory path is as fast for a page this size. Can go once the
  // distributions we support ship WebKitGTK releases where that renderer
  // works on those drivers. A value the user set wins.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  // With no session bus, GTK's accessibility bridge still goes looking for
  // the accessibility bus (X property, then D-Bus autolaunch) before the
  // first window, which costs start-up time and finds nothing: no screen
  // reader can reach us without that bus. With a session bus the bridge
  // stays on. A value the user set wins.
  if (!tem("DBUS_SESSION_BUS_ADDRESS") && !tem("AT_SPI_BUS_ADDRESS") && !barramento_de_sessao_no_lugar_padrao()) {
    setenv("NO_AT_BRIDGE", "1", 0);
    setenv("GTK_A11Y", "none", 0);
  }
}

}  // namespace orvan::casco_gtk
