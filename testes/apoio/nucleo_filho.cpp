/*
 * Drives a child process by JSON Lines: chamar writes a numbered call to its stdin, and the
 * waiting methods scan the stdout and stderr lines that ProcessoFilho has stored. Stored lines are
 * only appended, so an index one wait returns stays valid as the `desde` of another. The folders
 * are made before the child starts, because its environment points into them.
 */
#include "apoio/nucleo_filho.hpp"

#include <sstream>

namespace orvan::teste {

using Json = nlohmann::ordered_json;

namespace {
// Parses without exceptions: text that is not JSON becomes null, which the callers' tests then
// simply fail to match.
Json ler_json(const std::string& linha) {
  Json j = Json::parse(linha, nullptr, false);
  return j.is_discarded() ? Json() : j;
}
// Members in any order.
bool igual(const Json& a, const Json& b) { return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump()); }
}  // namespace

NucleoFilho::NucleoFilho(std::vector<std::string> opcoes, std::string programa,
                         const std::optional<std::filesystem::path>& pasta_de_trabalho) {
  std::filesystem::create_directories(pasta_ / "dados");
  std::filesystem::create_directories(pasta_ / "config");
  // A bare name such as "orvan-nucleo" is looked up in ORVAN_BIN, while "./nucleo" has a slash and
  // is used as it stands.
  std::vector<std::string> argv{programa.find('/') == std::string::npos ? binario(programa) : programa};
  argv.insert(argv.end(), opcoes.begin(), opcoes.end());
  processo_ = std::make_unique<ProcessoFilho>(argv,
                                              std::map<std::string, std::optional<std::string>>{
                                                  {"XDG_DATA_HOME", (pasta_ / "dados").string()},
                                                  {"XDG_CONFIG_HOME", (pasta_ / "config").string()},
                                                  {"HOME", pasta_.caminho().string()},
                                                  // The same folders by their Windows names.
                                                  {"LOCALAPPDATA", (pasta_ / "dados").string()},
                                                  {"APPDATA", (pasta_ / "config").string()},
                                                  {"USERPROFILE", pasta_.caminho().string()},
                                              },
                                              BaseDoAmbiente::Herdada, pasta_de_trabalho);
}

int NucleoFilho::chamar(const std::string& comando, const Json& args) {
  // Ids start at 1 and are not reused, so several calls can be pending and their answers fetched
  // in any order.
  int id = proximo_id_++;
  Json pedido;
  pedido["id"] = id;
  pedido["cmd"] = comando;
  pedido["args"] = args;
  processo_->enviar(pedido.dump());
  return id;
}

std::optional<size_t> NucleoFilho::indice_da_resposta(int id, std::chrono::milliseconds prazo) {
  return processo_->esperar(
      Fluxo::Saida,
      [&](const std::string& l) {
        Json j = ler_json(l);
        return j.is_object() && j.contains("id") && j["id"] == id && (j.contains("ok") || j.contains("erro"));
      },
      0, prazo);
}

Json NucleoFilho::resposta(int id, std::chrono::milliseconds prazo) {
  auto i = indice_da_resposta(id, prazo);
  // A timeout on call 7 gives {"sem_resposta":7}. It has no "ok", so ok_da_resposta turns it into
  // text and a failed comparison names the call.
  if (!i) return Json{{"sem_resposta", id}};
  return ler_json(processo_->linhas(Fluxo::Saida)[*i]);
}

std::optional<size_t> NucleoFilho::esperar_saida(const Json& linha, size_t desde) {
  return processo_->esperar(
      Fluxo::Saida, [&](const std::string& l) { return igual(ler_json(l), linha); }, desde);
}

std::optional<size_t> NucleoFilho::esperar_log(const std::string& trecho, size_t desde) {
  return processo_->esperar_contendo(Fluxo::Erro, trecho, desde);
}

std::vector<Json> NucleoFilho::saida() {
  std::vector<Json> v;
  // Looks only at lines already stored. It does not read the pipe, so wait for the expected line
  // first.
  for (const auto& l : processo_->linhas(Fluxo::Saida)) v.push_back(ler_json(l));
  return v;
}

std::filesystem::path NucleoFilho::pasta_do_registro() const {
  return pasta_ / "dados" / "com.orvan.launcher" / "logs";
}

std::vector<std::string> NucleoFilho::mensagens_do_arquivo() const {
  std::vector<std::string> ls;
  std::istringstream s(ler_arquivo(pasta_do_registro() / "launcher.log"));
  for (std::string l; std::getline(s, l);) {
    // Cuts at the first "] ", so "[42] pronto" gives "pronto". A line without that mark is kept
    // whole.
    auto i = l.find("] ");
    ls.push_back(i == std::string::npos ? l : l.substr(i + 2));
  }
  return ls;
}

}  // namespace orvan::teste
