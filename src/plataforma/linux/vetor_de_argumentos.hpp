#pragma once
// The NULL-terminated argv (or envp) that posix_spawn takes, pointing into `argv`
// (which must outlive it).
#include <string>
#include <vector>

#include "plataforma/ambiente.hpp"

namespace orvan::plataforma {

inline std::vector<char*> vetor_de_argumentos(const std::vector<std::string>& argv) {
  std::vector<char*> ptrs;
  ptrs.reserve(argv.size() + 1);
  for (const auto& a : argv) ptrs.push_back(const_cast<char*>(a.c_str()));
  ptrs.push_back(nullptr);
  return ptrs;
}

// The environment of a program we start (ambiente_dos_filhos) and the envp
// that points into it. Neither copied nor moved, so envp stays valid.
struct AmbienteDoFilho {
  const std::vector<std::string> variaveis = ambiente_dos_filhos();
  const std::vector<char*> envp = vetor_de_argumentos(variaveis);

  AmbienteDoFilho() = default;
  AmbienteDoFilho(const AmbienteDoFilho&) = delete;
  AmbienteDoFilho& operator=(const AmbienteDoFilho&) = delete;
};

}  // namespace orvan::plataforma
