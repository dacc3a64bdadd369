#pragma once
// What the core asks of a web-view shell. The GTK shell and the headless
// shell of orvan-nucleo implement it; every call may come from any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/resultado.hpp"

namespace orvan {

// A monitor's work area in physical pixels.
struct Area {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t largura = 0;
  uint32_t altura = 0;
};

struct Monitor {
  Area area;
  double escala = 1.0;
};

// A connected monitor as the system describes it: its device name and its
// whole rectangle in physical pixels.
struct MonitorConectado {
  std::string nome;
  Area retangulo;
  bool principal = false;
};

struct Tamanho {
  uint32_t largura = 0;
  uint32_t altura = 0;
};

class Casco {
 public:
  virtual ~Casco() = default;

  // Window operations by label ("splash", "main"). Errors are the shell's texts.
  virtual bool existe(std::string_view janela) = 0;
  virtual Feito<> mostrar(std::string_view janela) = 0;
  virtual Feito<> fechar(std::string_view janela) = 0;
  virtual Feito<> focar(std::string_view janela) = 0;
  virtual Feito<> desminimizar(std::string_view janela) = 0;
  virtual Resultado<bool> visivel(std::string_view janela) = 0;
  virtual Resultado<std::optional<Monitor>> monitor_da_janela(std::string_view janela) = 0;
  virtual Resultado<std::optional<Monitor>> monitor_principal() = 0;
  virtual Resultado<Tamanho> tamanho_interno(std::string_view janela) = 0;
  virtual Feito<> definir_zoom(std::string_view janela, double zoom) = 0;
  virtual Feito<> definir_tamanho(std::string_view janela, Tamanho tamanho) = 0;
  virtual Feito<> mover(std::string_view janela, int32_t x, int32_t y) = 0;

  // Every connected monitor whose name and rectangle could be read, in the
  // system's order. Empty when there are none (or this shell has no screen).
  virtual std::vector<MonitorConectado> monitores_conectados() { return {}; }

  // Opens a URL or a folder with the desktop's default handler.
  virtual Feito<> abrir(const std::string& alvo) = 0;
  // The shell's own application log folder, when it can tell one.
  virtual std::optional<std::filesystem::path> pasta_de_registro() = 0;

  // Sends an event to every window and waits until each page has taken it;
  // an error (the shell's text) when a page did not. Not on the shell's UI thread.
  virtual Feito<> emitir(const std::string& evento, const Json& carga) = 0;
  // Sends a message on a page channel; the shell numbers the messages of each
  // channel from 0, in the order of these calls.
  virtual void enviar_no_canal(uint32_t canal, const Json& mensagem) = 0;

  // Asks the event loop to end the application with `codigo` once the calls
  // in flight have answered. An error when this shell cannot take the request.
  virtual Feito<> encerrar(int codigo) {
    (void)codigo;
    return erro("este casco nao encerra a pedido");
  }
};

}  // namespace orvan
