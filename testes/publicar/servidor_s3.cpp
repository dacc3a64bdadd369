/*
 * Runs the Node S3 server as a child process, takes its port from the line it prints and reads
 * back the requests it logged. The constructor waits up to 60 seconds for that line, so endpoint()
 * is usable as soon as it returns normally. The child writes pedidos.jsonl, and pedidos() parses
 * the file from the start on each call.
 */
#include "servidor_s3.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orvan::teste {

namespace fs = std::filesystem;

ServidorS3::ServidorS3(fs::path dados, int porta, int cortar_parte, int relogio_adiantado_min) {
  const fs::path servidor = fs::path(ORVAN_FONTE) / "testes" / "publicar" / "servidor_s3";
  if (!fs::exists(servidor / "node_modules" / "s3rver"))
    ADD_FAILURE() << "s3rver nao instalado em " << servidor << ": rode make instalar";
  fs::create_directories(dados);
  registro_ = dados / "pedidos.jsonl";
  fs::remove(registro_);  // each server's own requests only
  std::vector<std::string> argv = {ORVAN_NODE,   (servidor / "servidor.js").string(),
                                   "--pasta",    (dados / "s3").string(),
                                   "--bucket",   kBucket,
                                   "--registro", registro_.string(),
                                   "--porta",    std::to_string(porta)};
  if (cortar_parte) {
    argv.push_back("--cortar-parte");
    argv.push_back(std::to_string(cortar_parte));
  }
  if (relogio_adiantado_min) {
    argv.push_back("--relogio-adiantado-min");
    argv.push_back(std::to_string(relogio_adiantado_min));
  }
  processo_ = std::make_unique<ProcessoFilho>(argv);
  // Listening once it says so: no polling of the port.
  auto linha = processo_->esperar_contendo(Fluxo::Saida, "porta ", 0, std::chrono::seconds(60));
  // ADD_FAILURE marks the test failed without stopping it: the object still exists, with porta_
  // left at 0.
  if (!linha) {
    ADD_FAILURE() << "o servidor S3 nao abriu a porta: " << processo_->texto(Fluxo::Erro);
    return;
  }
  // Skips the six characters of "porta ", so "porta 4568" gives 4568. The line must start with
  // that text, not just contain it.
  porta_ = std::stoi(processo_->linhas(Fluxo::Saida)[*linha].substr(6));
}

std::vector<nlohmann::json> ServidorS3::pedidos() const {
  std::vector<nlohmann::json> v;
  std::ifstream f(registro_);
  std::string linha;
  while (std::getline(f, linha)) v.push_back(nlohmann::json::parse(linha));
  return v;
}

}  // namespace orvan::teste
