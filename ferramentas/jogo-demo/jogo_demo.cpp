// The stand-in game: reads its ticket line, reports what it received (never
// the ticket itself), may ask a portal to confirm the ticket, then stays,
// exits with a chosen code or ends itself with a chosen signal.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/sha256.hpp"
#include "sistema.hpp"

namespace fs = std::filesystem;

using namespace orvan::jogo_demo;

namespace {

std::string sha256_de(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return "ilegivel";
  orvan::plataforma::Sha256 h;
  char pedaco[65536];
  while (f.read(pedaco, sizeof pedaco) || f.gcount() > 0) h.acrescentar(pedaco, static_cast<size_t>(f.gcount()));
  auto d = h.concluir();
  if (!d.ok()) return "falhou";
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : *d) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

bool cabe_no_campo(const std::string& t) {
  if (t.empty() || t.size() > 64) return false;
  for (char c : t)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

// key=value lines of jogo-demo.conf in the program's folder.
std::map<std::string, std::string> ler_ajustes(const fs::path& pasta) {
  std::map<std::string, std::string> m;
  std::ifstream f(pasta / "jogo-demo.conf");
  std::string linha;
  while (std::getline(f, linha)) {
    auto igual = linha.find('=');
    if (igual != std::string::npos && linha[0] != '#') m[linha.substr(0, igual)] = linha.substr(igual + 1);
  }
  return m;
}

size_t descartar(char*, size_t t, size_t n, void*) { return t * n; }

std::string confirmar(const std::string& portal, const std::string& bilhete) {
  CURL* c = curl_easy_init();
  if (!c) return "falhou: curl";
  const std::string url = portal + "/api/game/confirm";
  const std::string corpo = "{\"ticket\":\"" + bilhete + "\"}";
  curl_slist* cab = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, descartar);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
  CURLcode r = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(cab);
  curl_easy_cleanup(c);
  return r == CURLE_OK ? std::to_string(status) : std::string("falhou: ") + curl_easy_strerror(r);
}

void escrever_relatorio(const fs::path& caminho, const std::string& texto) {
  const fs::path tmp = caminho.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << texto;
  }
  fs::rename(tmp, caminho);
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  const fs::path eu = caminho_proprio();
  const fs::path pasta = eu.empty() ? fs::current_path() : eu.parent_path();
  auto ajustes = ler_ajustes(pasta);
  for (int i = 1; i + 1 < argc; i += 2) ajustes[std::string(argv[i]).substr(2)] = argv[i + 1];  // --fim X, --portal URL
  const char* no_ambiente = std::getenv("ORVAN_DEMO_RELATORIO");
  const fs::path relatorio = no_ambiente && *no_ambiente ? fs::path(no_ambiente) : pasta / "jogo-demo.relatorio";

  // Taken before anything of ours opens a file.
  std::ostringstream r;
  r << "pid=" << id_proprio() << "\n";
  r << "descritores=" << descritores_abertos() << "\n";
  r << "saida=" << destino(1) << "\n";
  r << "erro=" << destino(2) << "\n";
  r << "pasta=" << fs::current_path(ec).string() << "\n";
  r << "sha256=" << sha256_de(bytes_proprios()) << "\n";

  std::string entrada;
  if (ajustes["fechar_entrada"] == "sim") {
    fechar_entrada();
    r << "entrada=fechada\n";
  } else {
    entrada = ler_entrada_toda();
    const auto lf = entrada.find('\n');
    const std::string linha = entrada.substr(0, lf);
    r << "bytes=" << entrada.size() << "\n";
    r << "linha=" << linha.size() << "\n";
    // One line that fits the login field, its line feed, and nothing after.
    const bool conforme = cabe_no_campo(linha) && lf == linha.size() && entrada.size() == linha.size() + 1;
    r << "conforme=" << (conforme ? "sim" : "nao") << "\n";
    if (!ajustes["portal"].empty() && conforme) r << "confirmado=" << confirmar(ajustes["portal"], linha) << "\n";
  }
  escrever_relatorio(relatorio, r.str());

  const std::string fim = ajustes.count("fim") ? ajustes["fim"] : "codigo:0";
  const auto dois_pontos = fim.find(':');
  const std::string tipo = fim.substr(0, dois_pontos);
  const int valor = dois_pontos == std::string::npos ? 0 : std::atoi(fim.c_str() + dois_pontos + 1);
  if (tipo == "esperar") {
    // Until the test says so: no time to guess. Exits with the number the
    // file holds (0 when it holds none) then, or 124 after a
    // minute, so a test that failed half-way leaves nothing running.
    const fs::path sinal_de_fim = pasta / fim.substr(dois_pontos + 1);
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(sinal_de_fim)) {
      if (std::chrono::steady_clock::now() > limite) return 124;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The file may name the exit code, so a test sees a chosen end on cue.
    std::ifstream sinal(sinal_de_fim);
    int codigo = 0;
    sinal >> codigo;
    return codigo;
  }
  if (tipo == "ficar") {
    std::this_thread::sleep_for(std::chrono::milliseconds(valor));
    return 0;
  }
  if (tipo == "sinal" || tipo == "excecao") {
    cair(tipo, fim.substr(dois_pontos + 1));
    return 1;  // a signal whose default is to go on, or a kind this system lacks
  }
  return valor;
}
