// Write-back while a big file is still being written: the device works on
// what has arrived, and the final flush has little left to do.
#include <fcntl.h>

#include "plataforma/arquivos.hpp"

namespace orvan::plataforma {

void esperar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho) {
  // WRITE again covers pages dirtied since the range was handed over. A
  // failure is left to the final fsync, which reports write errors anyway.
  (void)::sync_file_range(static_cast<int>(arquivo), static_cast<off_t>(inicio), static_cast<off_t>(tamanho),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

}  // namespace orvan::plataforma
