/*
 * Sets or clears the immutable attribute through the Linux inode flag ioctls, and ties it to an
 * object's lifetime. The reason for a failure is also the object's state: while it is empty, the
 * destructor has an attribute to clear.
 */
#include "apoio/arquivo_imutavel.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvan::teste {

std::string marcar_imutavel(const std::filesystem::path& arquivo, bool imutavel) {
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  std::string falha;
  int atributos = 0;
  // The flags are read first because the set call replaces them all; the file's other attributes
  // must survive.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &atributos) != 0) {
    falha = std::string("FS_IOC_GETFLAGS: ") + std::strerror(errno);
  } else {
    atributos = imutavel ? (atributos | FS_IMMUTABLE_FL) : (atributos & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &atributos) != 0) falha = std::string("FS_IOC_SETFLAGS: ") + std::strerror(errno);
  }
  ::close(fd);
  return falha;
}

ArquivoImutavel::ArquivoImutavel(std::filesystem::path arquivo) : arquivo_(std::move(arquivo)) {
  if (::geteuid() != 0) {
    por_que_nao_ = "so o root marca um arquivo como imutavel";
    return;
  }
  por_que_nao_ = marcar_imutavel(arquivo_, true);
}

ArquivoImutavel::~ArquivoImutavel() {
  // Without this the test could not delete its own file.
  if (por_que_nao_.empty()) (void)marcar_imutavel(arquivo_, false);
}

}  // namespace orvan::teste
