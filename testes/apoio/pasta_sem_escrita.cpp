#include "apoio/pasta_sem_escrita.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvan::teste {

namespace fs = std::filesystem;

namespace {

// Sets or clears the immutable attribute; empty on success.
std::string marcar_imutavel(const fs::path& pasta, bool imutavel) {
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  std::string falha;
  int atributos = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &atributos) != 0) {
    falha = std::string("FS_IOC_GETFLAGS: ") + std::strerror(errno);
  } else {
    atributos = imutavel ? (atributos | FS_IMMUTABLE_FL) : (atributos & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &atributos) != 0) falha = std::string("FS_IOC_SETFLAGS: ") + std::strerror(errno);
  }
  ::close(fd);
  return falha;
}

}  // namespace

PastaSemEscrita::PastaSemEscrita(fs::path pasta) : pasta_(std::move(pasta)) {
  std::error_code ec;
  if (::geteuid() == 0) {
    por_que_nao_ = marcar_imutavel(pasta_, true);
    imutavel_ = por_que_nao_.empty();
  } else {
    fs::permissions(pasta_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    if (ec) por_que_nao_ = "chmod: " + ec.message();
  }
  if (!por_que_nao_.empty()) return;
  // The proof: a new file cannot be made there.
  const fs::path prova = pasta_ / ".prova-de-escrita";
  const int fd = ::open(prova.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(prova.c_str());
    por_que_nao_ = "a pasta continua aceitando arquivos novos";
  }
}

PastaSemEscrita::~PastaSemEscrita() {
  if (imutavel_) {
    (void)marcar_imutavel(pasta_, false);
  } else {
    std::error_code ec;
    fs::permissions(pasta_, fs::perms::owner_write, fs::perm_options::add, ec);
  }
}

}  // namespace orvan::teste
