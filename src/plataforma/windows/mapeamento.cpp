/*
 * Maps files into memory through a Windows section and one view over the whole length. The read
 * path opens the file itself and closes the handle once the view exists, while the write path
 * borrows the caller's handle and leaves it open. Both return a Mapeamento with base address,
 * length and a writable mark; a null base with length 0 stands for an empty file. reservar works
 * on the handle alone and gives the file its length without mapping it.
 */
#include "plataforma/mapeamento.hpp"

#include <windows.h>

#include "plataforma/windows/falha_do_sistema.hpp"
#include "plataforma/windows/texto_largo.hpp"

namespace orvan::plataforma {

namespace {

// A view of the whole section; the section handle is closed at once (the
// view keeps the section alive).
Resultado<uint8_t*> ver(HANDLE arquivo, uint64_t tamanho, bool escrita) {
  // The size goes in as two 32-bit halves: 5 GiB is high 1, low 0x40000000. Zero would mean the
  // file's current size, so both callers stop before that.
  HANDLE secao = ::CreateFileMappingW(arquivo, nullptr, escrita ? PAGE_READWRITE : PAGE_READONLY,
                                      static_cast<DWORD>(tamanho >> 32), static_cast<DWORD>(tamanho), nullptr);
  if (!secao) return erro(falha_do_sistema("CreateFileMappingW"));
  void* p = ::MapViewOfFile(secao, escrita ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(tamanho));
  // The error text is built before CloseHandle, which could replace the thread's last error.
  std::string texto = p ? std::string() : falha_do_sistema("MapViewOfFile");
  ::CloseHandle(secao);
  if (!p) return erro(std::move(texto));
  return static_cast<uint8_t*>(p);
}

}  // namespace

// Clearing the pointer makes a second call do nothing.
void Mapeamento::desfazer() {
  if (dados_) ::UnmapViewOfFile(dados_);
  dados_ = nullptr;
  tamanho_ = 0;
}

// The working set trims itself under memory pressure; nothing to ask for here.
void Mapeamento::soltar(uint64_t, uint64_t) {}

Feito<> Mapeamento::gravar() {
  if (!dados_ || !escrita_) return feito;
  // Length 0 flushes from the base to the end of the mapping.
  if (!::FlushViewOfFile(dados_, 0)) return erro(falha_do_sistema("FlushViewOfFile"));
  return feito;
}

Resultado<Mapeamento> mapear_para_leitura(const std::filesystem::path& caminho) {
  HANDLE x = ::CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (x == INVALID_HANDLE_VALUE) return erro(falha_do_sistema(para_utf8(caminho.native())));
  Mapeamento m;
  LARGE_INTEGER t{};
  if (::GetFileType(x) != FILE_TYPE_DISK || !::GetFileSizeEx(x, &t)) {
    ::CloseHandle(x);
    return erro(para_utf8(caminho.native()) + ": nao e um arquivo comum");
  }
  // An empty file cannot back a section, so it yields the empty mapping as a success.
  if (t.QuadPart > 0) {
    auto p = ver(x, static_cast<uint64_t>(t.QuadPart), false);
    ::CloseHandle(x);
    if (!p) return erro(p.erro());
    m.dados_ = *p;
    m.tamanho_ = static_cast<uint64_t>(t.QuadPart);
  } else {
    ::CloseHandle(x);
  }
  return m;
}

Resultado<Mapeamento> mapear_para_escrita(Arquivo arquivo, uint64_t tamanho) {
  Mapeamento m;
  if (tamanho == 0) return m;
  auto p = ver(reinterpret_cast<HANDLE>(arquivo), tamanho, true);
  if (!p) return erro(p.erro());
  m.dados_ = *p;
  m.tamanho_ = tamanho;
  m.escrita_ = true;
  return m;
}

Feito<> reservar(Arquivo arquivo, uint64_t tamanho) {
  HANDLE x = reinterpret_cast<HANDLE>(arquivo);
  // Setting the end of a file that is not sparse allocates its clusters.
  FILE_END_OF_FILE_INFO zero{};
  // Cutting to zero first discards the old contents, so call this before writing data.
  if (!::SetFileInformationByHandle(x, FileEndOfFileInfo, &zero, sizeof zero))
    return erro(falha_do_sistema("SetFileInformationByHandle"));
  FILE_END_OF_FILE_INFO fim{};
  fim.EndOfFile.QuadPart = static_cast<LONGLONG>(tamanho);
  if (!::SetFileInformationByHandle(x, FileEndOfFileInfo, &fim, sizeof fim))
    return erro(falha_do_sistema("SetFileInformationByHandle"));
  return feito;
}

}  // namespace orvan::plataforma
