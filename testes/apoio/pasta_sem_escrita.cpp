/*
 * Takes write access away in the constructor, proves it by trying to create a file, and gives
 * access back in the destructor. imutavel_ records which of the two ways was used, so that the
 * destructor undoes the same one.
 */
#include "apoio/pasta_sem_escrita.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apoio/arquivo_imutavel.hpp"

namespace orvan::teste {

namespace fs = std::filesystem;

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
  // O_EXCL makes the open succeed only by creating a new entry, so a valid descriptor means that
  // the folder still accepts files.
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
