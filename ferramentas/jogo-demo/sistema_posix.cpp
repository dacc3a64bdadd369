#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "sistema.hpp"

namespace fs = std::filesystem;

namespace orvan::jogo_demo {

fs::path caminho_proprio() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec);
}

fs::path bytes_proprios() { return "/proc/self/exe"; }

unsigned long id_proprio() { return static_cast<unsigned long>(getpid()); }

// Numbers in ascending order, such as "0 1 2". Listing the folder opens a descriptor of its own,
// which is left out.
std::string descritores_abertos() {
  std::string lista;
  std::vector<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int proprio = dirfd(d);
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != proprio) fds.push_back(std::atoi(e->d_name));
    closedir(d);
  }
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) {
    if (!lista.empty()) lista += ' ';
    lista += std::to_string(fd);
  }
  return lista;
}

std::string destino(int fluxo) {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/fd/" + std::to_string(fluxo), ec);
  return ec ? "fechado" : p.string();
}

std::string ler_entrada_toda() {
  std::string entrada;
  char buf[4096];
  for (;;) {
    // A read cut short by a signal is repeated; end of input or another error ends the loop with
    // what has arrived.
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    entrada.append(buf, static_cast<size_t>(n));
  }
  return entrada;
}

void fechar_entrada() { close(0); }

void cair(const std::string& tipo, const std::string& valor) {
  if (tipo != "sinal") return;
  const int sinal = std::atoi(valor.c_str());
  prctl(PR_SET_DUMPABLE, 0);  // no core file for a chosen crash
  // The parent may have left the signal ignored; the default action is what ends the process.
  signal(sinal, SIG_DFL);
  raise(sinal);
}

}  // namespace orvan::jogo_demo
