#include "apoio/pasta_temporaria.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "plataforma/arquivos.hpp"

namespace orvan::teste {

PastaTemporaria::PastaTemporaria() {
#ifdef _WIN32
  // No mkdtemp: a random name, created only if it did not exist.
  std::random_device aleatorio;
  for (int tentativa = 0; tentativa < 100; ++tentativa) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "orvan-teste-%08x", static_cast<unsigned>(aleatorio()));
    auto candidato = std::filesystem::temp_directory_path() / nome;
    std::error_code ec;
    if (std::filesystem::create_directory(candidato, ec) && !ec) {
      caminho_ = candidato;
      return;
    }
  }
  throw std::runtime_error("pasta temporaria falhou");
#else
  std::string modelo = (std::filesystem::temp_directory_path() / "orvan-teste-XXXXXX").string();
  if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
  caminho_ = modelo;
#endif
}

PastaTemporaria::~PastaTemporaria() {
  std::error_code ec;
  std::filesystem::remove_all(caminho_, ec);
}

std::string ler_arquivo(const std::filesystem::path& caminho) {
#ifdef _WIN32
  // Shared with writers and deleters, as a file being downloaded is open:
  // an ifstream's open would be refused while that handle lives.
  auto lido = plataforma::ler_arquivo_inteiro(caminho);
  return lido ? *lido : std::string();
#endif
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void gravar_arquivo(const std::filesystem::path& caminho, const std::string& conteudo) {
  if (caminho.has_parent_path()) std::filesystem::create_directories(caminho.parent_path());
  std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
  f << conteudo;
}

std::string bytes_de_teste(size_t n, unsigned semente) {
  std::mt19937 g(semente);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(g());
  return s;
}

}  // namespace orvan::teste
