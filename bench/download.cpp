// Downloads exe/<sha256> from <base> into a temporary file beside
// <pasta>/ORVAN.exe with the launcher's routine, and reports the time and
// the growth of the peak resident set during the download.
//   orvan-bench-download <base> <sha256> <tamanho> <pasta>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "atualizacao/download_do_exe.hpp"

namespace {
long kib_de(const char* campo) {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(campo, 0) == 0) return std::stol(l.substr(std::string(campo).size()));
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  using namespace orvan::atualizacao;
  if (argc != 5) return 2;
  auto cliente = ClienteDeAtualizacao::criar();
  if (!cliente) return 3;
  auto tmp = criar_temporario(std::filesystem::path(argv[4]) / "ORVAN.exe");
  if (!tmp) return 4;
  const uint64_t tamanho = std::stoull(argv[3]);

  { std::ofstream("/proc/self/clear_refs") << "5"; }  // resets the peak to the current size
  const long rss_antes = kib_de("VmRSS:");
  const long pico_antes = kib_de("VmHWM:");
  auto t0 = std::chrono::steady_clock::now();
  auto r = baixar_exe(**cliente, argv[1], argv[2], tamanho, *tmp, [](uint64_t, uint64_t) {});
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const long pico_depois = kib_de("VmHWM:");
  if (!r) {
    std::fprintf(stderr, "falhou: %s\n", r.erro().c_str());
    return 1;
  }
  std::printf(
      "segundos=%.3f mib_por_s=%.1f rss_antes_kib=%ld pico_antes_kib=%ld pico_depois_kib=%ld crescimento_kib=%ld\n", s,
      tamanho / 1048576.0 / s, rss_antes, pico_antes, pico_depois, pico_depois - rss_antes);
  tmp->fechar();  // kept, as curl keeps its file; the script deletes it untimed
  return 0;
}
