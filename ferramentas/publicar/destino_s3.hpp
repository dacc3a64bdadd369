#pragma once
// A folder of a bucket as the destination. Executables go up with the
// headers of content that never changes and their SHA-256 in the metadata;
// the three small files with no-cache. Nothing is ever deleted here but by
// limpar, and never an object the live manifest names.
#include <chrono>
#include <memory>
#include <vector>

#include "cliente_s3.hpp"
#include "destino.hpp"
#include "envio_em_partes.hpp"
#include "progresso.hpp"

namespace orvan::publicar {

inline constexpr const char* kCacheDoExe = "public, max-age=31536000, immutable";
inline constexpr const char* kCacheDosPequenos = "no-cache";
inline constexpr const char* kMetaSha256 = "x-amz-meta-sha256";

// The Content-Type of each file the tool writes.
std::string tipo_do_conteudo(const std::string& nome);

struct ObjetoListado {
  std::string chave;
  uint64_t tamanho = 0;
  std::chrono::system_clock::time_point modificado;
};

// "2026-12-18T00:53:18.000Z" as S3 lists it.
std::optional<std::chrono::system_clock::time_point> ler_data_iso(std::string_view texto);

class DestinoS3 : public Destino {
 public:
  DestinoS3(std::unique_ptr<ClienteS3> cliente, std::string prefixo, OpcoesDoEnvio envio, bool simular,
            Progresso& progresso);
  std::string descricao() const override;
  Resultado<std::optional<std::string>> ler_vivo(const std::string& nome) override;
  Resultado<bool> colocar_exe(const fs::path& origem, const std::string& sha256, uint64_t tamanho) override;
  Feito<> gravar(const std::string& nome, const std::string& bytes) override;
  Resultado<fs::path> exe_vivo(const std::string& sha256, const fs::path& trabalho) override;
  Resultado<std::optional<uint64_t>> tamanho_vivo(const std::string& sha256) override;

  // Every object under the prefix's exe/.
  Resultado<std::vector<ObjetoListado>> listar_exe();
  Feito<> apagar(const std::string& chave);
  const std::string& prefixo() const { return prefixo_; }

 private:
  Resultado<RespostaS3> pedir(const PedidoS3& pedido);
  // HEAD of the key: size and recorded digest, or nullopt when absent.
  Resultado<std::optional<std::pair<uint64_t, std::string>>> examinar(const std::string& chave);

  std::unique_ptr<ClienteS3> cliente_;
  std::string prefixo_;
  OpcoesDoEnvio envio_;
  bool simular_;
  Progresso& progresso_;
};

}  // namespace orvan::publicar
