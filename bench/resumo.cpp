// Prints the file digest of argv[1], computed by the launcher's routine.
#include <cstdio>

#include "nucleo/resumo_de_arquivo.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto r = orvan::sha256_do_arquivo(argv[1]);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.erro().c_str());
    return 1;
  }
  std::printf("%s\n", r->c_str());
  return 0;
}
