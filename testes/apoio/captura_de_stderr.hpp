#pragma once
// Sends this process's standard error (descriptor 2) to a file while alive,
// so a test can read what was written there.
#include <string>

#include "apoio/pasta_temporaria.hpp"

namespace orvan::teste {

class CapturaDeStderr {
 public:
  CapturaDeStderr();
  ~CapturaDeStderr();
  // What reached standard error so far.
  std::string texto() const;

 private:
  PastaTemporaria pasta_;
  int original_ = -1;
};

}  // namespace orvan::teste
