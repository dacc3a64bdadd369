// Test helper: downloads an executable and swaps it in, telling each step on
// standard output, so a test can kill it with SIGKILL at a chosen point.
//   orvan-ajudante-troca <base> <sha256> <tamanho> <alvo> substituir|afastar
// With ORVAN_AJUDANTE_PARAR_EM=<step> it prints "parado <step>" at that step
// and waits to be killed. Steps: "baixado", "conferido", "afastado".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "atualizacao/download_do_exe.hpp"
#include "atualizacao/troca_do_exe.hpp"
#include "registro/registro.hpp"

using namespace orvan;
using namespace orvan::atualizacao;

namespace {
void dizer(const std::string& linha) {
  std::printf("%s\n", linha.c_str());
  std::fflush(stdout);
}

void talvez_parar(std::string_view etapa) {
  const char* onde = std::getenv("ORVAN_AJUDANTE_PARAR_EM");
  if (!onde || etapa != onde) return;
  dizer("parado " + std::string(etapa));
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "uso: %s base sha256 tamanho alvo substituir|afastar\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1], sha = argv[2];
  const uint64_t tamanho = std::stoull(argv[3]);
  const fs::path alvo = argv[4];
  const auto modo = std::string(argv[5]) == "afastar" ? ModoDeTroca::afastar : ModoDeTroca::substituir;

  auto cliente = ClienteDeAtualizacao::criar();
  if (!cliente) return 3;
  auto tmp = criar_temporario(alvo);
  if (!tmp) {
    dizer("falhou " + tmp.erro());
    return 1;
  }
  dizer("criado " + tmp->caminho().string());
  RitmoDoDownload ritmo;
  ritmo.pausas = {};
  auto d = baixar_exe(
      **cliente, base, sha, tamanho, *tmp,
      [](uint64_t b, uint64_t t) { dizer("progresso " + std::to_string(b) + " " + std::to_string(t)); }, ritmo);
  if (!d) {
    dizer("falhou " + d.erro());
    return 1;
  }
  talvez_parar("baixado");
  auto r = trocar(std::move(*tmp), sha, alvo, modo, [](std::string_view etapa) { talvez_parar(etapa); });
  dizer(r ? "trocado" : "falhou na troca");
  return r ? 0 : 1;
}
