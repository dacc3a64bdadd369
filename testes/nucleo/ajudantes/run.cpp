// orvan-teste-run MODO PASTA [args...]: runs start-up against a stand-in for
// the window shell, which cannot run here without a display. MODO "casco":
// the shell reports PASTA as its log folder and its event loop ends at once;
// MODO "falha": building the shell fails.
#include <cstdlib>
#include <string>

#include "nucleo/iniciar.hpp"

namespace {

class CascoDeTeste final : public orvan::Casco, public orvan::ConstrutorDeCasco {
 public:
  CascoDeTeste(bool falhar, std::filesystem::path pasta) : falhar_(falhar), pasta_(std::move(pasta)) {}

  bool existe(std::string_view) override { return false; }
  orvan::Feito<> mostrar(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> fechar(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> focar(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> desminimizar(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Resultado<bool> visivel(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Resultado<std::optional<orvan::Monitor>> monitor_da_janela(std::string_view) override {
    return std::optional<orvan::Monitor>();
  }
  orvan::Resultado<std::optional<orvan::Monitor>> monitor_principal() override {
    return std::optional<orvan::Monitor>();
  }
  orvan::Resultado<orvan::Tamanho> tamanho_interno(std::string_view) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> definir_zoom(std::string_view, double) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> definir_tamanho(std::string_view, orvan::Tamanho) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> mover(std::string_view, int32_t, int32_t) override { return orvan::erro("sem janelas"); }
  orvan::Feito<> abrir(const std::string&) override { return orvan::erro("sem abridor"); }
  std::optional<std::filesystem::path> pasta_de_registro() override { return pasta_; }
  orvan::Feito<> emitir(const std::string&, const orvan::Json&) override { return orvan::feito; }
  void enviar_no_canal(uint32_t, const orvan::Json&) override {}

  orvan::Feito<> construir(orvan::Montagem montagem) override {
    if (falhar_) return orvan::erro("nenhuma tela para abrir janelas");
    montagem_ = std::move(montagem);
    return orvan::feito;
  }
  int rodar() override {
    if (montagem_.preparar) montagem_.preparar(*this);
    return 0;
  }

 private:
  bool falhar_;
  std::filesystem::path pasta_;
  orvan::Montagem montagem_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string modo = argv[1];
  CascoDeTeste casco(modo == "falha", argv[2]);
  auto* nucleo = new orvan::Nucleo();
  nucleo->espera_do_anterior = std::chrono::milliseconds(100);
  int codigo = orvan::run(std::vector<std::string>(argv + 3, argv + argc), *nucleo, casco);
  // The ceiling thread may still sleep: end without running destructors under it.
  std::_Exit(codigo);
}
