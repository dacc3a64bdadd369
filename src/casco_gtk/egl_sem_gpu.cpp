#include "casco_gtk/egl_sem_gpu.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "plataforma/processos.hpp"

namespace orvan::casco_gtk {

namespace {

// libglvnd reads a list of descriptions separated by colons.
bool cabe_na_lista(const std::filesystem::path& descricao) { return descricao.string().find(':') == std::string::npos; }

bool descricao_nossa(const std::filesystem::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  if (!entrada) return false;
  std::stringstream texto;
  texto << entrada.rdbuf();
  const Json descricao = Json::parse(texto.str(), nullptr, false);
  if (!descricao.is_object() || !descricao.contains("ICD") || !descricao["ICD"].is_object()) return false;
  const Json& icd = descricao["ICD"];
  return icd.contains("library_path") && icd["library_path"] == std::string("./") + kBibliotecaDoEglSemGpu;
}

bool biblioteca_carrega(const std::filesystem::path& arquivo) {
  void* biblioteca = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!biblioteca) return false;
  const bool tem_entrada = dlsym(biblioteca, "__egl_Main") != nullptr;
  dlclose(biblioteca);
  return tem_entrada;
}

}  // namespace

std::vector<std::filesystem::path> pastas_do_egl_sem_gpu() {
  std::vector<std::filesystem::path> pastas;
  if (auto programa = plataforma::executavel_atual())
    pastas.push_back(programa->parent_path().parent_path() / "lib" / "orvan");
  pastas.push_back(ORVAN_PASTA_PRIVADA_INSTALADA);
  return pastas;
}

std::optional<std::filesystem::path> achar_egl_sem_gpu(const std::vector<std::filesystem::path>& pastas) {
  for (const auto& pasta : pastas) {
    const auto descricao = pasta / kDescricaoDoEglSemGpu;
    if (!cabe_na_lista(descricao)) continue;
    if (descricao_nossa(descricao) && biblioteca_carrega(pasta / kBibliotecaDoEglSemGpu)) return descricao;
  }
  return std::nullopt;
}

std::string fornecedores_com_o_sem_gpu(const std::filesystem::path& nossa,
                                       const std::vector<std::filesystem::path>& pastas_do_sistema) {
  std::string lista = nossa.string();
  for (const auto& pasta : pastas_do_sistema) {
    std::vector<std::filesystem::path> descricoes;
    std::error_code erro;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro))
      if (entrada.path().extension() == ".json" && entrada.is_regular_file(erro) && cabe_na_lista(entrada.path()))
        descricoes.push_back(entrada.path());
    std::sort(descricoes.begin(), descricoes.end());
    for (const auto& d : descricoes) {
      lista += ':';
      lista += d.native();
    }
  }
  return lista;
}

}  // namespace orvan::casco_gtk
