#pragma once
// CreateProcessW with exactly the given handles inherited and nothing else of
// this process (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), standard handles set.
#include <windows.h>

#include <string>
#include <vector>

#include "base/resultado.hpp"

namespace orvan::plataforma {

struct InicioDeProcesso {
  std::vector<std::string> argv;  // argv[0] is the program
  bool procurar = false;          // search the path for argv[0] instead of using it as given
  HANDLE entrada = nullptr, saida = nullptr, erros = nullptr;
  DWORD flags = 0;
  const wchar_t* pasta = nullptr;  // working folder; ours when null
};

// The handles must be inheritable; the same handle may stand for several streams.
Resultado<PROCESS_INFORMATION> iniciar_processo(const InicioDeProcesso& inicio);

}  // namespace orvan::plataforma
