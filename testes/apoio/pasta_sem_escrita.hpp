#pragma once
// Makes a folder refuse new entries, renames and deletions for this process
// until the object ends. Permission bits do not stop root, so as root the
// folder is marked immutable (the attribute `chattr +i` sets) instead of
// having its write bits dropped.
#include <filesystem>
#include <string>

namespace orvan::teste {

class PastaSemEscrita {
 public:
  explicit PastaSemEscrita(std::filesystem::path pasta);
  ~PastaSemEscrita();
  PastaSemEscrita(const PastaSemEscrita&) = delete;
  PastaSemEscrita& operator=(const PastaSemEscrita&) = delete;

  // Empty when the folder was made unwritable; otherwise why it could not
  // be (the folder is then as it was), for a test to skip with.
  const std::string& por_que_nao() const { return por_que_nao_; }

 private:
  std::filesystem::path pasta_;
  bool imutavel_ = false;
  std::string por_que_nao_;
};

}  // namespace orvan::teste
