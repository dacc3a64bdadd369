#pragma once
// Environment fixes a WebKitGTK program needs on some desktops, or that keep
// costs off its start (and off WebKit's own processes), applied before GTK or
// any other thread starts and never taken out. A value the user set always
// wins. None reaches a program the launcher starts itself (the game, the
// player's browser): plataforma/ambiente.hpp.
#include <filesystem>
#include <string>
#include <thread>

namespace orvan::casco_gtk {

// `raiz` is where /proc and /sys are looked for ("/"; tests give their own).
// `composicao`: WebKit's GPU compositing is on (see bench/README.md).
void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz = "/", bool composicao = false);

// With no session bus, GIO finds one by D-Bus autolaunch (dbus-launch on the
// X display), which takes 60-200 ms; GTK's first web view asks for the bus,
// and the vault needs it later. This resolves the address on a thread of its
// own while GTK starts, and `exportar` (GTK thread, before any child process
// starts) waits for it and puts it in DBUS_SESSION_BUS_ADDRESS, so every later
// user, the vault and the children included, finds the same bus as before.
// With a session bus, or nothing to resolve, it does nothing.
class BarramentoAdiantado {
 public:
  BarramentoAdiantado();
  ~BarramentoAdiantado();
  BarramentoAdiantado(const BarramentoAdiantado&) = delete;
  BarramentoAdiantado& operator=(const BarramentoAdiantado&) = delete;
  void exportar();

 private:
  std::thread trabalho_;
  std::string endereco_;
};

}  // namespace orvan::casco_gtk
