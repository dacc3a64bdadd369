#pragma once
// The headless shell: JSON Lines on standard input and output, simulated
// windows and monitor. For integration tests, support and automation.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>

#include "nucleo/construtor_de_casco.hpp"
#include "plataforma/entrada.hpp"

namespace orvan::casco_sem_tela {

struct OpcoesDoCascoSemTela {
  std::optional<std::filesystem::path> pasta_do_launcher;
  Monitor monitor{{0, 0, 1920, 1040}, 1.0};
  std::optional<std::string> abridor;
  std::vector<MonitorConectado> monitores;  // --monitor, repeatable; none by default
  std::optional<std::chrono::milliseconds> teto_do_splash;
  std::optional<std::chrono::milliseconds> splash_minimo;
  std::optional<std::chrono::milliseconds> espera_do_anterior;
  bool sem_caminho_proprio = false;            // behave as if the system did not give our own path
  std::vector<std::string> argumentos_do_run;  // what run sees (--depois-de)
};

// Parses the command line; an error names the bad option.
Resultado<OpcoesDoCascoSemTela> ler_opcoes(const std::vector<std::string>& argumentos);

class CascoSemTela final : public Casco, public ConstrutorDeCasco {
 public:
  // `entrada`: the descriptor the requests are read from (standard input).
  CascoSemTela(OpcoesDoCascoSemTela opcoes, int entrada, std::ostream& saida, Execucao& execucao);
  ~CascoSemTela() override;
  CascoSemTela(const CascoSemTela&) = delete;
  CascoSemTela& operator=(const CascoSemTela&) = delete;

  // Casco
  bool existe(std::string_view janela) override;
  Feito<> mostrar(std::string_view janela) override;
  Feito<> fechar(std::string_view janela) override;
  Feito<> focar(std::string_view janela) override;
  Feito<> desminimizar(std::string_view janela) override;
  Resultado<bool> visivel(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_da_janela(std::string_view janela) override;
  Resultado<std::optional<Monitor>> monitor_principal() override;
  std::vector<MonitorConectado> monitores_conectados() override;
  Resultado<Tamanho> tamanho_interno(std::string_view janela) override;
  Feito<> definir_zoom(std::string_view janela, double zoom) override;
  Feito<> definir_tamanho(std::string_view janela, Tamanho tamanho) override;
  Feito<> mover(std::string_view janela, int32_t x, int32_t y) override;
  Feito<> abrir(const std::string& alvo) override;
  std::optional<std::filesystem::path> pasta_de_registro() override;
  Feito<> emitir(const std::string& evento, const Json& carga) override;
  void enviar_no_canal(uint32_t canal, const Json& mensagem) override;
  // Stops reading requests; rodar returns `codigo` once the calls in flight have answered.
  Feito<> encerrar(int codigo) override;

  // ConstrutorDeCasco
  Feito<> construir(Montagem montagem) override;
  int rodar() override;

 private:
  struct JanelaSimulada {
    Tamanho tamanho;
    bool visivel = false;
    bool minimizada = false;
  };
  bool escrever(const Json& linha);  // false when the output failed
  Feito<> operar(std::string_view janela, Json op);
  JanelaSimulada* achar(std::string_view janela);
  void tratar(const std::string& linha);

  OpcoesDoCascoSemTela opcoes_;
  plataforma::EntradaDespertavel entrada_;  // encerrar wakes the read loop
  std::atomic<bool> encerrando_ = false;
  std::atomic<int> codigo_ = 0;
  std::ostream& saida_;
  Execucao& execucao_;
  Montagem montagem_;
  std::mutex trava_saida_;
  std::mutex trava_janelas_;
  std::map<std::string, JanelaSimulada, std::less<>> janelas_;
};

}  // namespace orvan::casco_sem_tela
