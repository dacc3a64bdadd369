#pragma once
// orvan-nucleo (or a variant) as a child process with its own temporary
// data, config and home folders, driven over its JSON Lines protocol.
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/processo_filho.hpp"

namespace orvan::teste {

// The "ok" member of an answer line. An answer without one (an error) comes
// back as its whole text, so comparing it with an expected value fails and
// shows the error.
inline nlohmann::ordered_json ok_da_resposta(const nlohmann::ordered_json& resposta) {
  return resposta.contains("ok") ? resposta["ok"] : nlohmann::ordered_json(resposta.dump());
}

class NucleoFilho {
 public:
  // `programa`: a name in ORVAN_BIN, or a path (with a slash). `pasta_de_trabalho`:
  // the folder it starts in (this process's when absent).
  explicit NucleoFilho(std::vector<std::string> opcoes = {}, std::string programa = "orvan-nucleo",
                       const std::optional<std::filesystem::path>& pasta_de_trabalho = std::nullopt);

  // Sends a call; answers its id.
  int chamar(const std::string& comando, const nlohmann::ordered_json& args = nlohmann::ordered_json::object());
  // Waits for the answer line of call `id` ({"id":..,"ok":..} or {"id":..,"erro":..}).
  nlohmann::ordered_json resposta(int id, std::chrono::milliseconds prazo = std::chrono::seconds(15));
  // Index of that answer line among the stdout lines.
  std::optional<size_t> indice_da_resposta(int id, std::chrono::milliseconds prazo = std::chrono::seconds(15));

  // Index of the first stdout line equal (as JSON) to `linha`, at or after `desde`.
  std::optional<size_t> esperar_saida(const nlohmann::ordered_json& linha, size_t desde = 0);
  // Index of the first stderr line containing `trecho`.
  std::optional<size_t> esperar_log(const std::string& trecho, size_t desde = 0);
  // stdout lines read so far, parsed (non-JSON lines become null).
  std::vector<nlohmann::ordered_json> saida();

  // The log file's messages (the part after "[pid] "), in order.
  std::vector<std::string> mensagens_do_arquivo() const;
  std::filesystem::path pasta_do_registro() const;

  ProcessoFilho& processo() { return *processo_; }
  const PastaTemporaria& pasta() const { return pasta_; }

 private:
  PastaTemporaria pasta_;
  std::unique_ptr<ProcessoFilho> processo_;
  int proximo_id_ = 1;
};

}  // namespace orvan::teste
