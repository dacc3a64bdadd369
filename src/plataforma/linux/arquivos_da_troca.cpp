/*
 * Supplies the file steps for swapping a program: open a source, read it, write all the bytes to
 * another descriptor, mark that executable and rename it into place. The functions here never
 * close a descriptor, so an Arquivo from abrir_para_leitura stays the caller's to close. System
 * failures come back as text, and a failed rename adds flags for its cause.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/arquivos.hpp"

namespace orvan::plataforma {

namespace {
std::string falha(const std::string& onde, int e) { return onde + ": " + std::strerror(e); }

FalhaDeArquivo falha_de_arquivo(const std::string& onde, int e) {
  // ETXTBSY or EBUSY sets the first flag, EACCES or EPERM the second; another errno, such as EXDEV
  // for a rename across filesystems, sets neither.
  return FalhaDeArquivo{falha(onde, e), e == ETXTBSY || e == EBUSY, e == EACCES || e == EPERM};
}
}  // namespace

const bool kRecusaTrocarProgramaEmUso = false;

Resultado<Arquivo> abrir_para_leitura(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erro(falha(caminho.string(), errno));
  return static_cast<Arquivo>(fd);
}

Resultado<size_t> ler(Arquivo arquivo, void* destino, size_t tamanho) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(arquivo), destino, tamanho);
    if (n >= 0) return static_cast<size_t>(n);
    // EINTR means a signal came before any data, so the read is simply repeated.
    if (errno != EINTR) return erro(falha("read", errno));
  }
}

Feito<> escrever_tudo(Arquivo arquivo, std::string_view dados) {
  const char* p = dados.data();
  size_t resta = dados.size();
  while (resta > 0) {
    ssize_t n = ::write(static_cast<int>(arquivo), p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      return erro(falha("write", errno));
    }
    p += n;
    resta -= static_cast<size_t>(n);
  }
  return feito;
}

Feito<> posicionar(Arquivo arquivo, uint64_t deslocamento) {
  if (::lseek(static_cast<int>(arquivo), static_cast<off_t>(deslocamento), SEEK_SET) < 0)
    return erro(falha("lseek", errno));
  return feito;
}

// Starts write-back of the range; the data is not yet durable on return.
void adiantar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho) {
  (void)::sync_file_range(static_cast<int>(arquivo), static_cast<off_t>(inicio), static_cast<off_t>(tamanho),
                          SYNC_FILE_RANGE_WRITE);
}

Feito<> marcar_executavel(Arquivo arquivo) {
  // The file ends up exactly 0755, whatever the umask.
  if (::fchmod(static_cast<int>(arquivo), 0755) != 0) return erro(falha("fchmod", errno));
  return feito;
}

// POSIX has no rename through a descriptor; inside one folder the path names
// the same file the descriptor holds, since only we created that name.
Resultado<Vazio, FalhaDeArquivo> renomear_aberto(Arquivo, const fs::path& atual, const fs::path& novo) {
  return renomear(atual, novo);
}

Resultado<Vazio, FalhaDeArquivo> renomear(const fs::path& de, const fs::path& para) {
  if (::rename(de.c_str(), para.c_str()) != 0)
    return erro(falha_de_arquivo(de.string() + " -> " + para.string(), errno));
  return feito;
}

}  // namespace orvan::plataforma
