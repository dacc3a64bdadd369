#include "apoio/captura_de_stderr.hpp"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <stdexcept>

namespace orvan::teste {

CapturaDeStderr::CapturaDeStderr() {
#ifdef _WIN32
  // The C runtime's dup2 on descriptor 2 also moves the STD_ERROR_HANDLE
  // that escrever_no_stderr writes to.
  int fd = ::_wopen((pasta_ / "stderr").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  int fd = ::open((pasta_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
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
