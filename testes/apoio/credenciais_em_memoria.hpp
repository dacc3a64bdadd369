#pragma once
// A credential store kept in memory, for unit tests: the real Secret Service
// cannot fail on request, so refused reads, writes and deletes are staged here.
// The real store is exercised by the vault's own integration test.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "plataforma/credenciais.hpp"

namespace orvan::teste {

class CredenciaisEmMemoria final : public Credenciais {
 public:
  enum class Falha { Nenhuma, Indisponivel, Erro };

  Resultado<std::optional<std::string>, FalhaDaCredencial> ler(std::string_view servico,
                                                               std::string_view usuario) override;
  Feito<FalhaDaCredencial> gravar(std::string_view servico, std::string_view usuario,
                                  std::string_view segredo) override;
  Feito<FalhaDaCredencial> apagar(std::string_view servico, std::string_view usuario) override;

  // How the next operations of each kind end (until changed).
  void falhar_leitura(Falha f);
  void falhar_gravacao(Falha f);
  void falhar_apagamento(Falha f);

  // Holds every read until `soltar_leituras` (to show what runs beside a read).
  void prender_leituras();
  void soltar_leituras();
  // True once a read is waiting in the store (bounded wait).
  bool leitura_presa_em(std::chrono::milliseconds limite);

  // Direct look at the entries, bypassing failures.
  std::optional<std::string> entrada(const std::string& servico, const std::string& usuario) const;
  void por_entrada(const std::string& servico, const std::string& usuario, const std::string& segredo);
  int leituras() const;
  int gravacoes() const;
  int apagamentos() const;

 private:
  static FalhaDaCredencial falha(Falha f, const char* operacao);

  mutable std::mutex trava_;
  std::condition_variable mudou_;
  std::map<std::pair<std::string, std::string>, std::string> entradas_;
  Falha leitura_ = Falha::Nenhuma, gravacao_ = Falha::Nenhuma, apagamento_ = Falha::Nenhuma;
  bool prender_ = false;
  int presas_ = 0;
  int leituras_ = 0, gravacoes_ = 0, apagamentos_ = 0;
};

}  // namespace orvan::teste
