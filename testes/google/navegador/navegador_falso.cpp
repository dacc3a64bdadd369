// A stand-in for the system browser, for orvan-nucleo's --abridor: like a
// real opener it returns at once, and the "browser" goes on by itself,
// following the consent page's redirect back to the launcher's loopback port.
// ORVAN_NAVEGADOR_SAIDA, when set, names a file that receives the status and
// the page the launcher answered (written whole, by rename).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoio/google_falso.hpp"
#include "apoio/pasta_temporaria.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  pid_t filho = ::fork();
  if (filho < 0) return 1;
  if (filho > 0) return 0;
  // The browser keeps none of the launcher's standard streams.
  int nulo = ::open("/dev/null", O_RDWR);
  for (int fd : {0, 1, 2}) ::dup2(nulo, fd);
  auto n = orvan::teste::navegar(argv[1]);
  if (const char* saida = std::getenv("ORVAN_NAVEGADOR_SAIDA")) {
    std::string temporario = std::string(saida) + ".tmp";
    orvan::teste::gravar_arquivo(temporario, std::to_string(n.status) + "\n" + n.erro + "\n" + n.corpo);
    std::filesystem::rename(temporario, saida);
  }
  std::_Exit(0);
}
