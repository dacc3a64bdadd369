#include "plataforma/mapeamento.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/linux/falha_do_sistema.hpp"

namespace orvan::plataforma {

namespace {

uint64_t pagina() {
  static const uint64_t p = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return p;
}

}  // namespace

void Mapeamento::desfazer() {
  if (dados_) ::munmap(dados_, tamanho_);
  dados_ = nullptr;
  tamanho_ = 0;
}

void Mapeamento::soltar(uint64_t inicio, uint64_t tamanho) {
  if (!dados_ || inicio >= tamanho_) return;
  // Whole pages inside the range only: a page shared with bytes outside it stays.
  const uint64_t p = pagina();
  uint64_t de = (inicio + p - 1) / p * p;
  uint64_t ate = std::min(tamanho_, inicio + tamanho);
  ate = ate == tamanho_ ? ate : ate / p * p;
  if (ate <= de) return;
  // A file mapping: the data stays in the file and its cache, shared pages
  // keep what was written to them.
  (void)::madvise(dados_ + de, ate - de, MADV_DONTNEED);
}

Feito<> Mapeamento::gravar() {
  if (!dados_ || !escrita_) return feito;
  if (::msync(dados_, tamanho_, MS_ASYNC) != 0) return erro(falha_do_sistema("msync", errno));
  return feito;
}

Resultado<Mapeamento> mapear_para_leitura(const std::filesystem::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erro(falha_do_sistema(caminho.string(), errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno;
    ::close(fd);
    return erro(S_ISREG(st.st_mode) ? falha_do_sistema(caminho.string(), e)
                                    : caminho.string() + ": nao e um arquivo comum");
  }
  Mapeamento m;
  if (st.st_size > 0) {
    void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    int e = errno;
    ::close(fd);
    if (p == MAP_FAILED) return erro(falha_do_sistema(caminho.string(), e));
    m.dados_ = static_cast<uint8_t*>(p);
    m.tamanho_ = static_cast<uint64_t>(st.st_size);
  } else {
    ::close(fd);
  }
  return m;
}

Resultado<Mapeamento> mapear_para_escrita(Arquivo arquivo, uint64_t tamanho) {
  Mapeamento m;
  if (tamanho == 0) return m;
  void* p = ::mmap(nullptr, tamanho, PROT_READ | PROT_WRITE, MAP_SHARED, static_cast<int>(arquivo), 0);
  if (p == MAP_FAILED) return erro(falha_do_sistema("mmap", errno));
  m.dados_ = static_cast<uint8_t*>(p);
  m.tamanho_ = tamanho;
  m.escrita_ = true;
  return m;
}

Feito<> reservar(Arquivo arquivo, uint64_t tamanho) {
  const int fd = static_cast<int>(arquivo);
  if (::ftruncate(fd, 0) != 0) return erro(falha_do_sistema("ftruncate", errno));
  if (tamanho == 0) return feito;
  // Blocks allocated now: a full disk fails here, not as a fault while writing
  // through the mapping.
  if (int e = ::posix_fallocate(fd, 0, static_cast<off_t>(tamanho)); e != 0)
    return erro(falha_do_sistema("posix_fallocate", e));
  return feito;
}

}  // namespace orvan::plataforma
