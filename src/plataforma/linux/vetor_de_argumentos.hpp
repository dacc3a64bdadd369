#pragma once
// The NULL-terminated argv (or envp) that posix_spawn takes, pointing into `argv`
// (which must outlive it).
#include <string>
#include <vector>

namespace orvan::plataforma {

inline std::vector<char*> vetor_de_argumentos(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  ptrs.reserve(argv.size() + 1);
  for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  return ptrs;
}

}  // namespace orvan::plataforma
