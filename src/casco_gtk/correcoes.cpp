#include "casco_gtk/correcoes.hpp"

#include <cstdlib>

namespace orvan::casco_gtk {

void aplicar_correcoes_de_ambiente() {
  // WebKitGTK 2.42+ draws through a DMA-BUF renderer that leaves windows
  // blank on several GPU drivers (NVIDIA proprietary, some virtual GPUs).
  // The shared-memory path is as fast for a page this size. Can go once the
  // distributions we support ship WebKitGTK releases where that renderer
  // works on those drivers. A value the user set wins.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace orvan::casco_gtk
