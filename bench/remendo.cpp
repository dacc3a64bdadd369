// Patch against whole download of a 256 MiB executable, on 127.0.0.1 with the
// tests' update server in this process and the launcher's own download,
// apply and swap (baixar_e_trocar):
//   - the new file: the old one with 64 scattered changes of 4 KiB and 1 MiB
//     inserted in the middle (random bytes, a fixed seed);
//   - bytes the server sent and wall time, patch path against whole path;
//   - the growth of the peak resident set during the patch path.
//   orvan-bench-remendo <pasta de trabalho> [rodadas]
// Goals: patch bytes <= 2 % of the file; patch time <= whole time; growth <= 64 MiB.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "atualizacao/pecas_da_troca.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "remendos.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::atualizacao;

long kib_de(const char* campo) {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(campo, 0) == 0) return std::stol(l.substr(std::string(campo).size()));
  return -1;
}

std::string aleatorio(std::mt19937_64& g, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = g();
    std::memcpy(s.data() + i, &v, 8);
  }
  return s;
}

void gravar(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

double segundos_desde(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const fs::path trabalho = argv[1];
  const int rodadas = argc > 2 ? std::stoi(argv[2]) : 3;
  constexpr size_t kTamanho = 256u << 20;
  std::mt19937_64 g(24);
  std::string novo;
  Exe exe;
  Remendo remendo;
  const fs::path publicado = trabalho / "publicado", jogo = trabalho / "jogo" / "ORVAN.exe",
                 velho_guardado = trabalho / "velho";
  fs::create_directories(publicado / "exe");
  fs::create_directories(jogo.parent_path());
  {
    std::string velho = aleatorio(g, kTamanho);
    novo = velho;
    for (int i = 0; i < 64; ++i) {
      const size_t em = (kTamanho / 64) * static_cast<size_t>(i) + 12345;
      novo.replace(em, 4096, aleatorio(g, 4096));
    }
    novo.insert(kTamanho / 2, aleatorio(g, 1u << 20));
    auto t0 = std::chrono::steady_clock::now();
    auto feito = publicar::fazer_remendo(velho, novo);
    if (!feito) {
      std::fprintf(stderr, "remendo: %s\n", feito.erro().c_str());
      return 1;
    }
    std::printf("publisher: patch of %zu bytes made in %.1f s\n", feito->size(), segundos_desde(t0));
    exe = Exe{"2", "ORVAN.exe", *sha256_dos_bytes(novo), novo.size()};
    remendo = Remendo{*sha256_dos_bytes(velho), exe.sha256, *sha256_dos_bytes(*feito), feito->size()};
    gravar(publicado / "exe" / exe.sha256, novo);
    gravar(publicado / "exe" / remendo.sha256, *feito);
    gravar(velho_guardado, velho);
  }
  novo.clear();
  novo.shrink_to_fit();

  teste::ServidorDeAtualizacao servidor(publicado);
  auto cliente = ClienteDeAtualizacao::criar();
  if (!cliente) return 3;
  ContextoDaAtualizacao contexto;
  contexto.cliente = cliente->get();
  contexto.base = servidor.base();
  contexto.pausas_do_download = {};

  for (int r = 1; r <= rodadas; ++r) {
    for (bool por_remendo : {true, false}) {
      fs::copy_file(velho_guardado, jogo, fs::copy_options::overwrite_existing);
      std::system("sync");
      servidor.zerar();
      { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again at the current size
      const long rss_antes = kib_de("VmRSS:");
      auto t0 = std::chrono::steady_clock::now();
      auto f = baixar_e_trocar(contexto, exe, jogo, ModoDeTroca::substituir, {},
                               por_remendo ? std::optional<Remendo>(remendo) : std::nullopt);
      const double s = segundos_desde(t0);
      const long pico = kib_de("VmHWM:");
      if (!f) {
        std::fprintf(stderr, "falhou: %s\n", f.erro().texto.c_str());
        return 1;
      }
      std::printf("round %d %-6s: %.3f s, server sent %llu bytes (%.2f %% of %zu), peak RSS growth %ld KiB\n", r,
                  por_remendo ? "patch" : "whole", s, static_cast<unsigned long long>(servidor.bytes_enviados()),
                  100.0 * static_cast<double>(servidor.bytes_enviados()) / static_cast<double>(exe.tamanho),
                  static_cast<size_t>(exe.tamanho), pico - rss_antes);
    }
  }
  return 0;
}
