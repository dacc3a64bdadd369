/*
 * Tests fill in the public fields, run the code under test and then compare operacoes(). Calls
 * that act on a window go through op(), which either refuses them or records them, while queries
 * answer from the fields. The mutex is taken inside the methods only, so a test should set the
 * fields before it starts threads.
 */
#pragma once
// An in-process stand-in for the window shell (the real one needs a display):
// it records every window operation and can be told to fail any of them.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nucleo/casco.hpp"

namespace orvan::teste {

class CascoDeTeste : public Casco {
 public:
  // Empty means a successful answer of "no monitor", not an error.
  std::optional<Monitor> monitor_janela;
  std::optional<Monitor> monitor_primario;
  // A Resultado, so that a test can put an erro here and make tamanho_interno fail.
  Resultado<Tamanho> tamanho{Tamanho{900, 600}};
  std::set<std::string> janelas{"splash", "main"};
  std::set<std::string> falhas;  // "show main", "size main", ...

  std::vector<std::string> operacoes() {
    std::lock_guard t(trava_);
    return ops_;
  }

  bool existe(std::string_view j) override {
    std::lock_guard t(trava_);
    return janelas.count(std::string(j)) > 0;
  }
  Feito<> mostrar(std::string_view j) override { return op("show", j); }
  Feito<> fechar(std::string_view j) override { return op("close", j); }
  Feito<> focar(std::string_view j) override { return op("focus", j); }
  Feito<> desminimizar(std::string_view j) override { return op("unminimise", j); }
  Resultado<bool> visivel(std::string_view) override { return true; }
  Resultado<std::optional<Monitor>> monitor_da_janela(std::string_view) override { return monitor_janela; }
  Resultado<std::optional<Monitor>> monitor_principal() override { return monitor_primario; }
  Resultado<Tamanho> tamanho_interno(std::string_view) override { return tamanho; }
  Feito<> definir_zoom(std::string_view j, double z) override {
    char buf[32];
    // Six fixed decimals let tests compare zooms as text: 728 / 900 is "zoom 0.808889".
    std::snprintf(buf, sizeof buf, "zoom %.6f", z);
    return op(buf, j);
  }
  Feito<> definir_tamanho(std::string_view j, Tamanho t) override {
    return op("size " + std::to_string(t.largura) + "x" + std::to_string(t.altura), j);
  }
  Feito<> mover(std::string_view j, int32_t x, int32_t y) override {
    return op("position " + std::to_string(x) + "," + std::to_string(y), j);
  }
  Feito<> abrir(const std::string&) override { return feito; }
  std::optional<std::filesystem::path> pasta_de_registro() override { return std::nullopt; }
  Feito<> emitir(const std::string&, const Json&) override { return feito; }
  void enviar_no_canal(uint32_t, const Json&) override {}

 private:
  // Records "<op> <window>"; fails when "<first word of op> <window>" is in falhas.
  Feito<> op(const std::string& nome, std::string_view janela) {
    std::lock_guard t(trava_);
    // "size 1092x728" on main gives the key "size main", so a test can fail the operation without
    // knowing its numbers. A one-word name is taken whole, as find returns npos.
    const std::string chave = nome.substr(0, nome.find(' ')) + " " + std::string(janela);
    if (falhas.count(chave)) return erro("falhou " + chave);
    // Reached only on success: a refused operation is missing from operacoes().
    ops_.push_back(nome + " " + std::string(janela));
    // A closed window no longer exists for existe(). The set is changed directly, under the lock
    // already held; std::mutex cannot be locked twice by one thread.
    if (nome == "close") janelas.erase(std::string(janela));
    return feito;
  }
  std::mutex trava_;
  std::vector<std::string> ops_;
};

}  // namespace orvan::teste
