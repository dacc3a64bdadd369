/*
 * Waits on an input descriptor until bytes arrive, the input ends or fails, or someone wakes the
 * reader. The wait covers the input and a private pipe together, so one byte written to the pipe
 * interrupts it. Waking is permanent: neither the flag nor that byte is ever cleared, so later
 * reads return at once.
 */
#include "plataforma/entrada.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvan::plataforma {

// A pipe the waker writes to; the reader polls it beside the input.
struct EntradaDespertavel::Estado {
  int entrada = -1;
  int despertador[2] = {-1, -1};
  std::atomic<bool> acordado = false;
};

EntradaDespertavel::EntradaDespertavel(int descritor) : estado_(std::make_shared<Estado>()) {
  estado_->entrada = descritor;
  if (pipe2(estado_->despertador, O_CLOEXEC) != 0) estado_->despertador[0] = estado_->despertador[1] = -1;
}

// Closes the pipe alone; the input descriptor is left open.
EntradaDespertavel::~EntradaDespertavel() {
  for (int d : estado_->despertador)
    if (d >= 0) close(d);
}

EntradaDespertavel::Lido EntradaDespertavel::ler(char* destino, size_t tamanho) {
  Estado& e = *estado_;
  for (;;) {
    if (e.acordado) return {0, false, true};
    pollfd fontes[2] = {{e.entrada, POLLIN, 0}, {e.despertador[0], POLLIN, 0}};
    // With no pipe only the input is polled, and fontes[1].revents keeps its initial 0.
    if (poll(fontes, e.despertador[0] < 0 ? 1 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return {0, true, false};
    }
    if (fontes[1].revents) return {0, false, true};
    if (!fontes[0].revents) continue;
    const ssize_t n = read(e.entrada, destino, tamanho);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return {0, true, false};
    return {static_cast<size_t>(n), false, false};
  }
}

bool EntradaDespertavel::acordar() {
  Estado& e = *estado_;
  if (e.despertador[1] < 0) return false;
  e.acordado = true;
  const char um = 1;
  ssize_t n;
  do n = write(e.despertador[1], &um, 1);
  while (n < 0 && errno == EINTR);
  return true;
}

}  // namespace orvan::plataforma
