#pragma once
// The game's executables served slowly from the update folder, so that a
// download lasts long enough for the update band to show its speed and the
// time left. Every other file goes at full speed.
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "base/resultado.hpp"

namespace orvan::demo {

class EntregaLenta {
 public:
  // Each slow file takes about `duracao` whole.
  explicit EntregaLenta(std::chrono::milliseconds duracao) : duracao_(duracao) {}

  // `arquivo`, published under `exe/` by its SHA-256, is served slowly from now on.
  Feito<> acrescentar(const std::filesystem::path& arquivo);
  // Takes over the file answers of `servidor`, whose update folder is mounted at `montagem`.
  void montar(httplib::Server& servidor, const std::string& montagem);

 private:
  bool lento(const std::string& caminho);

  const std::chrono::milliseconds duracao_;
  std::mutex trava_;
  std::set<std::string> nomes_;  // exe/<sha256>
  std::string montagem_;
};

}  // namespace orvan::demo
