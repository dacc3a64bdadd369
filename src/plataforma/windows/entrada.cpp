#include "plataforma/entrada.hpp"

#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "plataforma/fios.hpp"

namespace orvan::plataforma {

// A pipe or console handle cannot be waited on together with an event, so a
// thread of its own reads the input into a buffer and ler waits on that. The
// thread may stay blocked in ReadFile after a wake-up; it holds the state, not
// the reader, and ends with the process.
struct EntradaDespertavel::Estado {
  HANDLE entrada = INVALID_HANDLE_VALUE;
  std::mutex trava;
  std::condition_variable mudou;
  std::string recebido;
  bool fim = false;
  bool acordado = false;
  bool lendo = false;
};

EntradaDespertavel::EntradaDespertavel(int descritor) : estado_(std::make_shared<Estado>()) {
  estado_->entrada = reinterpret_cast<HANDLE>(::_get_osfhandle(descritor));
}

EntradaDespertavel::~EntradaDespertavel() = default;

EntradaDespertavel::Lido EntradaDespertavel::ler(char* destino, size_t tamanho) {
  Estado& e = *estado_;
  std::unique_lock t(e.trava);
  if (!e.lendo) {
    e.lendo = true;
    if (e.entrada == INVALID_HANDLE_VALUE)
      e.fim = true;
    else
      novo_fio([estado = estado_] {
        char bloco[4096];
        for (;;) {
          DWORD n = 0;
          const BOOL ok = ::ReadFile(estado->entrada, bloco, sizeof bloco, &n, nullptr);
          std::lock_guard t(estado->trava);
          if (!ok || n == 0) {
            estado->fim = true;
            estado->mudou.notify_all();
            return;
          }
          estado->recebido.append(bloco, n);
          estado->mudou.notify_all();
        }
      }).detach();
  }
  e.mudou.wait(t, [&] { return e.acordado || !e.recebido.empty() || e.fim; });
  if (e.acordado) return {0, false, true};
  if (e.recebido.empty()) return {0, true, false};
  const size_t n = std::min(tamanho, e.recebido.size());
  e.recebido.copy(destino, n);
  e.recebido.erase(0, n);
  return {n, false, false};
}

bool EntradaDespertavel::acordar() {
  std::lock_guard t(estado_->trava);
  estado_->acordado = true;
  estado_->mudou.notify_all();
  return true;
}

}  // namespace orvan::plataforma
