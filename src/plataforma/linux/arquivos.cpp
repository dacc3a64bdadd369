/*
 * Wraps POSIX file calls and returns a failing call's errno as an error value. An Arquivo is the
 * descriptor itself cast to another type, so whoever opens one must pass it to fechar exactly
 * once. For a replacement that survives a crash, the calls fit together in this order: criar_novo,
 * escrever_tudo, descarregar, fechar, a rename over the old name, then descarregar_pasta.
 * adiantar_gravacao and esperar_gravacao only spread the disk work over time and drop their
 * failures.
 */
#include "plataforma/arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plataforma/linux/falha_do_sistema.hpp"

namespace orvan::plataforma {

namespace {

FalhaDeArquivo falha_de_arquivo(const std::string& onde, int e) {
  // The two flags tell causes apart: ETXTBSY gives true and false (in use), EACCES gives false and
  // true (no permission), and ENOENT gives false for both.
  return FalhaDeArquivo{falha_do_sistema(onde, e), e == ETXTBSY || e == EBUSY, e == EACCES || e == EPERM};
}
}  // namespace

Resultado<Arquivo> criar_novo(const fs::path& caminho) {
  // O_EXCL makes an existing name, even a dangling link, a failure, so success means this call
  // made the file.
  int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return erro(falha_do_sistema(caminho.string()));
  return static_cast<Arquivo>(fd);
}

Resultado<Arquivo> abrir_existente(const fs::path& caminho) {
  // O_NOFOLLOW refuses a link as the last part of the path; links among the folders above it are
  // still followed.
  int fd = ::open(caminho.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return erro(falha_do_sistema(caminho.string()));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return erro(caminho.string() + ": nao e um arquivo comum");
  }
  // O_NONBLOCK only kept the open from waiting on a FIFO; a regular file ignores it.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return static_cast<Arquivo>(fd);
}

Resultado<uint64_t> tamanho_do_aberto(Arquivo arquivo) {
  struct stat st {};
  if (::fstat(static_cast<int>(arquivo), &st) != 0) return erro(falha_do_sistema("fstat"));
  return static_cast<uint64_t>(st.st_size);
}

Feito<> descarregar(Arquivo arquivo) {
  if (::fsync(static_cast<int>(arquivo)) != 0) return erro(falha_do_sistema("fsync"));
  return feito;
}

// Syncs the folder's own entries, so that a rename or a new name in it also survives a crash.
Feito<> descarregar_pasta(const fs::path& pasta) {
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return erro(falha_do_sistema(pasta.string()));
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (r != 0) {
    // close may have changed errno, and falha_do_sistema is passed no code here, so the value left
    // by fsync is put back first.
    errno = e;
    return erro(falha_do_sistema("fsync " + pasta.string()));
  }
  return feito;
}

Feito<> fechar(Arquivo arquivo) {
  if (::close(static_cast<int>(arquivo)) != 0) return erro(falha_do_sistema("close"));
  return feito;
}

Feito<> renomear_sobre(const fs::path& de, const fs::path& para) {
  if (::rename(de.c_str(), para.c_str()) != 0) return erro(falha_do_sistema(de.string() + " -> " + para.string()));
  return feito;
}

Feito<> truncar(Arquivo arquivo, uint64_t tamanho) {
  if (::ftruncate(static_cast<int>(arquivo), static_cast<off_t>(tamanho)) != 0)
    return erro(falha_do_sistema("ftruncate"));
  return feito;
}

Feito<> apagar(const fs::path& caminho) {
  if (::unlink(caminho.c_str()) != 0) return erro(falha_do_sistema(caminho.string()));
  return feito;
}

Resultado<std::vector<fs::path>> listar_pasta(const fs::path& pasta) {
  std::error_code ec;
  std::vector<fs::path> itens;
  // A failed increment sets ec and ends the loop; the check below then returns an error instead of
  // a partial list.
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) itens.push_back(it->path());
  if (ec) return erro(pasta.string() + ": " + ec.message());
  return itens;
}

Feito<> acrescentar(const fs::path& arquivo, std::string_view dados) {
  int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return erro(std::string(std::strerror(errno)));
  // A single write, so O_APPEND puts the text at the current end in one step; a short write is an
  // error, though its bytes stay in the file.
  ssize_t n = ::write(fd, dados.data(), dados.size());
  int e = errno;
  ::close(fd);
  if (n < 0) return erro(std::string(std::strerror(e)));
  if (static_cast<size_t>(n) != dados.size()) return erro(std::string("escrita incompleta"));
  return feito;
}

// Writes straight to descriptor 2, past the stdio buffers, and gives up silently on a failure
// other than EINTR.
void escrever_no_stderr(std::string_view texto) {
  const char* p = texto.data();
  size_t resta = texto.size();
  while (resta > 0) {
    ssize_t n = ::write(2, p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    resta -= static_cast<size_t>(n);
  }
}

// Linux lets a rename replace a running program's file: the process keeps the old inode.
const bool kRecusaTrocarProgramaEmUso = false;

Resultado<Arquivo> abrir_para_leitura(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erro(falha_do_sistema(caminho.string(), errno));
  return static_cast<Arquivo>(fd);
}

// May return fewer bytes than asked; with a nonzero tamanho, 0 means the end of the file.
Resultado<size_t> ler(Arquivo arquivo, void* destino, size_t tamanho) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(arquivo), destino, tamanho);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return erro(falha_do_sistema("read", errno));
  }
}

Feito<> escrever_tudo(Arquivo arquivo, std::string_view dados) {
  const char* p = dados.data();
  size_t resta = dados.size();
  while (resta > 0) {
    ssize_t n = ::write(static_cast<int>(arquivo), p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      return erro(falha_do_sistema("write", errno));
    }
    // A write may take only part: if 60 of 100 bytes go, p moves 60 and 40 remain.
    p += n;
    resta -= static_cast<size_t>(n);
  }
  return feito;
}

Feito<> posicionar(Arquivo arquivo, uint64_t deslocamento) {
  if (::lseek(static_cast<int>(arquivo), static_cast<off_t>(deslocamento), SEEK_SET) < 0)
    return erro(falha_do_sistema("lseek", errno));
  return feito;
}

// Starts writing the range's dirty pages without making them durable; that still takes
// descarregar.
void adiantar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho) {
  (void)::sync_file_range(static_cast<int>(arquivo), static_cast<off_t>(inicio), static_cast<off_t>(tamanho),
                          SYNC_FILE_RANGE_WRITE);
}

void esperar_gravacao(Arquivo arquivo, uint64_t inicio, uint64_t tamanho) {
  // WRITE again covers pages dirtied since the range was handed over. A
  // failure is left to the final fsync, which reports write errors anyway.
  (void)::sync_file_range(static_cast<int>(arquivo), static_cast<off_t>(inicio), static_cast<off_t>(tamanho),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

Feito<> marcar_executavel(Arquivo arquivo) {
  // fchmod ignores the umask, unlike the mode given to open.
  if (::fchmod(static_cast<int>(arquivo), 0755) != 0) return erro(falha_do_sistema("fchmod", errno));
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

Resultado<Arquivo> abrir_para_gravar(const fs::path& caminho) {
  // An existing file loses its contents here, before anything is written.
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return erro(caminho.string() + ": " + std::strerror(errno));
  return static_cast<Arquivo>(fd);
}

// Reads until read returns 0 instead of relying on a reported size, so /proc files, which report
// 0, come whole. The flag is true only when the open found no such file.
Resultado<std::string, FalhaDeLeitura> ler_arquivo_inteiro(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return erro(FalhaDeLeitura{errno == ENOENT, std::strerror(errno)});
  std::string dados;
  char pedaco[65536];
  for (;;) {
    ssize_t n = ::read(fd, pedaco, sizeof pedaco);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return erro(FalhaDeLeitura{false, std::strerror(e)});
    }
    if (n == 0) break;
    dados.append(pedaco, static_cast<size_t>(n));
  }
  ::close(fd);
  return dados;
}

std::string texto_do_erro_do_sistema(int codigo) { return std::strerror(codigo); }

Resultado<fs::path> alvo_final(const fs::path& caminho) {
  fs::path atual = caminho;
  // A chain of 39 links still resolves; following the 40th ends the loop with ELOOP, which also
  // stops links that form a circle.
  for (int saltos = 0; saltos < 40; ++saltos) {
    std::error_code ec;
    if (!fs::is_symlink(atual, ec)) {
      // A missing name is an answer, not an error: a dangling link yields the path it points to.
      if (ec && ec != std::errc::no_such_file_or_directory) return erro(atual.string() + ": " + ec.message());
      return atual;
    }
    fs::path alvo = fs::read_symlink(atual, ec);
    if (ec) return erro(atual.string() + ": " + ec.message());
    // A relative target counts from the link's own folder: /a/b/l pointing to ../c gives
    // /a/b/../c.
    atual = alvo.is_absolute() ? alvo : atual.parent_path() / alvo;
  }
  return erro(caminho.string() + ": " + std::strerror(ELOOP));
}

bool protegido_contra_escrita(const fs::path& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return false;
  // Mode 0444 counts as protected even for root, whom access would let write. A file that cannot
  // be examined counts as unprotected.
  if ((st.st_mode & 0222) == 0) return true;
  return ::access(caminho.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
}

Feito<> copiar_permissoes(const fs::path& modelo, Arquivo arquivo) {
  struct stat st {};
  // With no model to copy from, the file keeps the mode it has and the call succeeds.
  if (::stat(modelo.c_str(), &st) != 0) return feito;
  // The mask drops the file-type bits: 0100755 becomes 0755.
  if (::fchmod(static_cast<int>(arquivo), st.st_mode & 07777) != 0) return erro(std::string(std::strerror(errno)));
  return feito;
}

}  // namespace orvan::plataforma
