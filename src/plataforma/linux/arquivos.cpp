#include "plataforma/arquivos.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvan::plataforma {

namespace {
std::string falha(const std::string& onde) { return onde + ": " + std::strerror(errno); }
}  // namespace

Resultado<Arquivo> criar_novo(const fs::path& caminho) {
  int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return erro(falha(caminho.string()));
  return static_cast<Arquivo>(fd);
}

Feito<> descarregar(Arquivo arquivo) {
  if (::fsync(static_cast<int>(arquivo)) != 0) return erro(falha("fsync"));
  return feito;
}

Feito<> descarregar_pasta(const fs::path& pasta) {
  int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return erro(falha(pasta.string()));
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (r != 0) {
    errno = e;
    return erro(falha("fsync " + pasta.string()));
  }
  return feito;
}

Feito<> fechar(Arquivo arquivo) {
  if (::close(static_cast<int>(arquivo)) != 0) return erro(falha("close"));
  return feito;
}

Feito<> renomear_sobre(const fs::path& de, const fs::path& para) {
  if (::rename(de.c_str(), para.c_str()) != 0) return erro(falha(de.string() + " -> " + para.string()));
  return feito;
}

Feito<> truncar(Arquivo arquivo, uint64_t tamanho) {
  if (::ftruncate(static_cast<int>(arquivo), static_cast<off_t>(tamanho)) != 0) return erro(falha("ftruncate"));
  return feito;
}

Feito<> apagar(const fs::path& caminho) {
  if (::unlink(caminho.c_str()) != 0) return erro(falha(caminho.string()));
  return feito;
}

Resultado<std::vector<fs::path>> listar_pasta(const fs::path& pasta) {
  std::error_code ec;
  std::vector<fs::path> itens;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) itens.push_back(it->path());
  if (ec) return erro(pasta.string() + ": " + ec.message());
  return itens;
}

Feito<> acrescentar(const fs::path& arquivo, std::string_view dados) {
  int fd = ::open(arquivo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return erro(std::string(std::strerror(errno)));
  ssize_t n = ::write(fd, dados.data(), dados.size());
  int e = errno;
  ::close(fd);
  if (n < 0) return erro(std::string(std::strerror(e)));
  if (static_cast<size_t>(n) != dados.size()) return erro(std::string("escrita incompleta"));
  return feito;
}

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

}  // namespace orvan::plataforma
