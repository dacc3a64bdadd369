/*
 * Runs atualizar_jogo against a signed release published by the test itself, with waiting,
 * starting a process and quitting replaced by lambdas that record the call. A test publishes
 * through pub, sets a failure switch or hook if it needs one, calls rodar, and then checks the
 * returned Faixa, the recorded calls, the server's requests or the log. SetUp has to come first,
 * because it starts the server and gives pub its folder. Environment and state are members, so a
 * second rodar in one test starts from what the first left there.
 */
#pragma once
// The update run's fixture: a folder served by a real HTTP server on
// 127.0.0.1, published with the test key, and the launcher's folders in a
// temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apoio/pasta_temporaria.hpp"
#include "apoio/servidor_de_atualizacao.hpp"
#include "atualizacao/execucao_da_atualizacao.hpp"
#include "chave_de_teste.hpp"
#include "registro/registro.hpp"

namespace orvan::atualizacao {

namespace fs = std::filesystem;

// Publishes into the served folder: exe/<sha>, manifest.json, manifest.sig, versao.json.
struct Publicador {
  fs::path pasta;
  std::string manifesto;
  std::optional<uint64_t> serie;  // written after the other members when set
  std::string remendos;           // the "remendos" value, written last when set

  // Writes the file as well as describing it: the digest of the bytes is both its name under exe/
  // and the "sha256" value, so the two agree. The strings go in unescaped and must not contain
  // quotes or backslashes.
  std::string exe_json(const std::string& nome, const std::string& bytes, const std::string& versao) {
    const std::string sha = teste::sha256_hex_de_teste(bytes);
    teste::gravar_arquivo(pasta / "exe" / sha, bytes);
    return R"({"versao":")" + versao + R"(","nome":")" + nome + R"(","sha256":")" + sha + R"(","tamanho":)" +
           std::to_string(bytes.size()) + "}";
  }
  void publicar(const std::string& versao, const std::string& jogo, std::optional<std::string> launcher = {},
                int formato = 1) {
    manifesto = R"({"formato":)" + std::to_string(formato) + R"(,"versao":")" + versao + R"(","exe":)" +
                exe_json("ORVAN.exe", jogo, versao);
    if (launcher) manifesto += R"(,"launcher":)" + exe_json("launcher", *launcher, versao);
    if (serie) manifesto += R"(,"serie":)" + std::to_string(*serie);
    // Goes in as raw JSON, so a test can also publish a malformed list.
    if (!remendos.empty()) manifesto += R"(,"remendos":)" + remendos;
    manifesto += "}\n";
    teste::gravar_arquivo(pasta / "manifest.json", manifesto);
    // The signature covers the manifest with its final newline; the newline added here lies
    // outside the signature text.
    teste::gravar_arquivo(pasta / "manifest.sig", teste::assinar_para_teste(manifesto) + "\n");
    teste::gravar_arquivo(pasta / "versao.json",
                          R"({"manifesto_sha256":")" + teste::sha256_hex_de_teste(manifesto) + "\"}");
  }
};

class Execucao : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(raiz / "launcher");
    teste::gravar_arquivo(raiz / "launcher" / "orvan-launcher", "launcher em uso");
    registro_do_processo().definir_pasta(raiz / "logs");
    pub.pasta = raiz / "publicado";
    fs::create_directories(pub.pasta);
    servidor = std::make_unique<teste::ServidorDeAtualizacao>(pub.pasta);
    estado.exe_medido = &medido;

    ambiente.endereco = servidor->base();
    ambiente.chave_publica = teste::chave_publica_de_teste();
    ambiente.sem_troca = false;
    ambiente.pasta_do_launcher = raiz / "launcher";
    ambiente.exe_do_launcher = raiz / "launcher" / "orvan-launcher";
    ambiente.pasta_dos_dados = raiz / "dados";
    ambiente.pausas_do_download = {std::chrono::milliseconds(1), std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(1)};
    // Records the pause and returns without sleeping. The hook runs while trava is held, and the
    // mutex is not recursive: a hook that locks trava or sends a message through rodar's callback
    // would deadlock.
    ambiente.esperar = [this](std::chrono::milliseconds p) {
      std::lock_guard t(trava);
      pausas.push_back(p);
      if (ao_esperar) ao_esperar();
    };
    // The arguments are recorded before the failure switch is looked at, so a refused start still
    // shows up in iniciados.
    ambiente.iniciar = [this](const std::vector<std::string>& argv) -> Resultado<uint32_t> {
      iniciados.push_back(argv);
      if (!iniciar_da_certo) return erro("exec falhou de proposito");
      return uint32_t{4242};
    };
    ambiente.encerrar = [this] { encerrado = true; };
    ambiente.id_do_processo = 777;
  }
  // Stops the server while the folder it serves still exists.
  void TearDown() override { servidor.reset(); }

  Faixa rodar() {
    return atualizar_jogo(ambiente, estado, [this](const Json& m) {
      std::lock_guard t(trava);
      mensagens.push_back(m);
    });
  }
  std::string registro() { return teste::ler_arquivo(raiz / "logs" / "launcher.log"); }
  bool no_registro(const std::string& trecho) { return registro().find(trecho) != std::string::npos; }
  int pedidos_de(const std::string& caminho) {
    int n = 0;
    for (const auto& p : servidor->pedidos()) n += p.caminho == caminho;
    return n;
  }
  fs::path jogo() { return raiz / "launcher" / "ORVAN.exe"; }

  teste::PastaTemporaria temporaria;
  // Initialised from temporaria, which must therefore stay declared above it.
  const fs::path raiz = temporaria.caminho();
  Publicador pub;
  std::unique_ptr<teste::ServidorDeAtualizacao> servidor;
  // estado points to this object; being declared first, it is destroyed after estado.
  ExeMedido medido;
  EstadoDaAtualizacao estado;
  AmbienteDaAtualizacao ambiente;
  std::mutex trava;
  std::vector<Json> mensagens;
  std::vector<std::chrono::milliseconds> pausas;
  std::function<void()> ao_esperar;
  std::vector<std::vector<std::string>> iniciados;
  bool iniciar_da_certo = true;
  bool encerrado = false;
};

// The exe/ requests seen so far, by their Range header ("" for none).
inline std::vector<std::string> ranges_do_exe(const teste::ServidorDeAtualizacao& servidor) {
  std::vector<std::string> r;
  for (const auto& p : servidor.pedidos())
    if (p.caminho.starts_with("/exe/")) r.push_back(p.range.value_or(""));
  return r;
}

}  // namespace orvan::atualizacao
