#pragma once
// The launcher's own threads. Each holds a PilhaDoTratador while it runs, so
// a stack overflow on it still leaves the fatal-error hook's line.
#include <thread>
#include <utility>

#include "plataforma/sinais.hpp"

namespace orvan::plataforma {

// std::thread(corpo), with the handler's stack for the new thread.
template <class F>
std::thread novo_fio(F corpo) {
  return std::thread([corpo = std::move(corpo)]() mutable {
    PilhaDoTratador pilha;
    corpo();
  });
}

}  // namespace orvan::plataforma
