/*
 * Builds the vendor list that puts the launcher's own EGL vendor ahead of the system's. Candidate
 * folders are tried in order, and the first whose description names our library, and whose library
 * loads with the expected entry point, heads the list. The system's descriptions are then read
 * from disk and appended. When no folder qualifies there is no list at all.
 */
#include "casco_gtk/egl_sem_gpu.hpp"

#include <dlfcn.h>

#include <algorithm>

#include "nucleo/leitura_de_registros.hpp"
#include "plataforma/processos.hpp"

namespace orvan::casco_gtk {

namespace {

// libglvnd reads a list of descriptions separated by colons.
bool cabe_na_lista(const std::filesystem::path& descricao) { return descricao.string().find(':') == std::string::npos; }

bool descricao_nossa(const std::filesystem::path& arquivo) {
  auto texto = leitura::ler_arquivo(arquivo);
  if (!texto) return false;
  auto descricao = leitura::ler_json(*texto);
  if (!descricao || !descricao->is_object()) return false;
  auto icd = descricao->find("ICD");
  if (icd == descricao->end() || !icd->is_object()) return false;
  auto biblioteca = icd->find("library_path");
  // Only this relative form passes, not an absolute path or a bare name, so the description means
  // the file beside it, which achar_egl_sem_gpu test-loads.
  return biblioteca != icd->end() && *biblioteca == std::string("./") + kBibliotecaDoEglSemGpu;
}

bool biblioteca_carrega(const std::filesystem::path& arquivo) {
  // RTLD_NOW resolves every undefined function here, so a library missing one fails this test
  // rather than a later call.
  void* biblioteca = dlopen(arquivo.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!biblioteca) return false;
  const bool tem_entrada = dlsym(biblioteca, "__egl_Main") != nullptr;
  dlclose(biblioteca);
  return tem_entrada;
}

}  // namespace

std::vector<std::filesystem::path> pastas_do_egl_sem_gpu() {
  const std::filesystem::path privada = ORVAN_PASTA_PRIVADA;
  std::vector<std::filesystem::path> pastas;
  if (auto programa = plataforma::executavel_atual()) pastas.push_back(programa->parent_path().parent_path() / privada);
  pastas.push_back("/usr" / privada);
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
    // With an error code given, a folder that cannot be opened yields an end iterator and adds
    // nothing.
    for (const auto& entrada : std::filesystem::directory_iterator(pasta, erro))
      if (entrada.path().extension() == ".json" && entrada.is_regular_file(erro) && cabe_na_lista(entrada.path()))
        descricoes.push_back(entrada.path());
    // Directory order is unspecified; sorting per folder puts 10_a.json before 50_b.json without
    // mixing folders.
    std::sort(descricoes.begin(), descricoes.end());
    for (const auto& d : descricoes) {
      lista += ':';
      lista += d.native();
    }
  }
  return lista;
}

std::optional<std::string> fornecedores_egl_sem_gpu() {
  auto nossa = achar_egl_sem_gpu(pastas_do_egl_sem_gpu());
  if (!nossa) return std::nullopt;
  return fornecedores_com_o_sem_gpu(*nossa, kPastasDeFornecedoresDoSistema);
}

}  // namespace orvan::casco_gtk
