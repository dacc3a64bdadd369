#pragma once
// Environment fixes a WebKitGTK program needs on some desktops, or that keep
// costs off its start, applied before GTK starts. A value the user set
// always wins.
#include <filesystem>
#include <string>
#include <thread>

namespace orvan::casco_gtk {

// `raiz` is where /proc and /sys are looked for ("/"; tests give their own).
// `composicao`: WebKit's GPU compositing is on (see bench/README.md).
void aplicar_correcoes_de_ambiente(const std::filesystem::path& raiz = "/", bool composicao = false);

// A variable the start needs and the programs the launcher starts later (the
// game, the player's browser) must not see: set unless the user set it, and
// taken out again by `devolver` (or at the end of the scope) only if it was
// set here. `variavel` null: nothing to do.
class ValorDoInicio {
 public:
  ValorDoInicio(const char* variavel, const char* valor);
  ~ValorDoInicio() { devolver(); }
  ValorDoInicio(const ValorDoInicio&) = delete;
  ValorDoInicio& operator=(const ValorDoInicio&) = delete;
  void devolver();

 private:
  const char* variavel_ = nullptr;  // set here, not yet taken out
};

// What only the start needs, both cutting memory (see bench/README.md):
// `gl_do_gdk` until GTK has started, `jit` until the web process has.
struct ValoresDoInicio {
  ValorDoInicio gl_do_gdk;
  ValorDoInicio jit;
};
// `composicao`: WebKit's GPU compositing is on.
ValoresDoInicio valores_do_inicio(bool composicao);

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
