#pragma once
// What differs between the launchers built from this shell. Each launcher
// links one small library that defines variante_do_launcher(): the release
// launcher, the one with WebKit's GPU compositing on (bench/) and the one
// WebKitWebDriver may drive (tests). No shared file is compiled per variant.
#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvan::casco_gtk {

class CascoGtk;

struct Variante {
  // WebKit's GPU compositing (see bench/README.md for why it is off).
  bool composicao = false;
  // The views are created controlled by automation (WebDriver).
  bool automacao = false;
  // Runs once the web context exists, before any view.
  std::function<void(WebKitWebContext*, CascoGtk&)> ao_criar_o_contexto;
};

Variante variante_do_launcher();

}  // namespace orvan::casco_gtk
