#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plataforma/arquivos.hpp"
#include "plataforma/linux/vetor_de_argumentos.hpp"
#include "plataforma/processos.hpp"

extern char** environ;

namespace orvan::plataforma {

Resultado<Arquivo> abrir_para_gravar(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return erro(caminho.string() + ": " + std::strerror(errno));
  return static_cast<Arquivo>(fd);
}

Resultado<uint32_t> iniciar_solto(const std::vector<std::string>& argv) {
  if (argv.empty()) return erro("nada para executar");
  std::vector<char*> ptrs = vetor_de_argumentos(argv);
  posix_spawnattr_t atributos;
  if (int r = ::posix_spawnattr_init(&atributos); r != 0) return erro(std::string(std::strerror(r)));
  // A session of its own: the new program outlives this one and its terminal group.
  ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn (not spawnp): the path is used as given, never searched.
  int r = ::posix_spawn(&pid, ptrs[0], nullptr, &atributos, ptrs.data(), environ);
  ::posix_spawnattr_destroy(&atributos);
  if (r != 0) return erro(argv[0] + ": " + std::strerror(r));
  return static_cast<uint32_t>(pid);
}

void encerrar_processo(int codigo) {
  // Not fflush(nullptr): a thread blocked reading stdin holds its lock.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(codigo);
}

}  // namespace orvan::plataforma
