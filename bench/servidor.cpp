// Serves a folder on 127.0.0.1 with the tests' fake update server; prints
// its base address and runs until standard input closes.
#include <cstdio>
#include <iostream>

#include "apoio/servidor_de_atualizacao.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  orvan::teste::ServidorDeAtualizacao servidor(argv[1]);
  std::printf("%s\n", servidor.base().c_str());
  std::fflush(stdout);
  for (std::string l; std::getline(std::cin, l);) {
  }
  std::fprintf(stderr, "bytes enviados: %llu\n", static_cast<unsigned long long>(servidor.bytes_enviados()));
  return 0;
}
