#include "apoio/captura_de_stderr.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace orvan::teste {

CapturaDeStderr::CapturaDeStderr() {
  int fd = ::open((pasta_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("captura de stderr");
  original_ = ::dup(2);
  ::dup2(fd, 2);
  ::close(fd);
}

CapturaDeStderr::~CapturaDeStderr() {
  ::dup2(original_, 2);
  ::close(original_);
}

std::string CapturaDeStderr::texto() const { return ler_arquivo(pasta_ / "stderr"); }

}  // namespace orvan::teste
