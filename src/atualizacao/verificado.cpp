#include "atualizacao/verificado.hpp"

#include <fstream>
#include <sstream>

#include "nucleo/definicoes.hpp"
#include "nucleo/leitura_de_registros.hpp"
#include "nucleo/resumo_de_arquivo.hpp"
#include "plataforma/arquivos.hpp"
#include "plataforma/pastas.hpp"

namespace orvan::atualizacao {

namespace fs = std::filesystem;

std::optional<fs::path> pasta_dos_dados_locais() {
  auto local = plataforma::pasta_local();
  if (!local) return std::nullopt;
  return *local / kIdentificador;
}

std::string serializar(const Verificado& v) {
  Json j = Json::object();
  j["versao"] = v.versao;
  j["manifesto_sha256"] = v.manifesto_sha256;
  j["exe"] = exe_para_json(v.exe);
  j["launcher"] = v.launcher ? exe_para_json(*v.launcher) : Json(nullptr);
  return j.dump();
}

void declarar_membros(leitura::Membros& m, Verificado& v) {
  m.obrigatorio("versao", v.versao);
  m.obrigatorio("manifesto_sha256", v.manifesto_sha256);
  m.obrigatorio("exe", v.exe);
  m.opcional("launcher", v.launcher);
}

std::optional<Verificado> verificado_de_texto(std::string_view texto) {
  auto lido = leitura::ler_registro<Verificado>(texto);
  if (!lido) return std::nullopt;
  const Verificado& v = *lido;
  if (v.versao.empty() || !hex_minusculo_64(v.manifesto_sha256) || !exe_valido(v.exe)) return std::nullopt;
  if (v.launcher && !exe_valido(*v.launcher)) return std::nullopt;
  return std::move(*lido);
}

std::optional<Verificado> ler_verificado(const fs::path& pasta) {
  std::ifstream f(pasta / "verificado.json", std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream texto;
  texto << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return verificado_de_texto(texto.str());
}

Verificado montar_verificado(const ManifestoVerificado& m) {
  auto resumo = sha256_dos_bytes(m.bytes);
  return Verificado{m.versao, resumo ? *resumo : std::string(), m.exe, m.launcher};
}

Feito<> gravar_verificado(const fs::path& pasta, const Verificado& v) {
  std::error_code ec;
  fs::create_directories(pasta, ec);
  if (ec) return erro(pasta.string() + ": " + ec.message());
  const fs::path tmp = pasta / "verificado.json.tmp";
  auto arquivo = plataforma::abrir_para_gravar(tmp);
  if (!arquivo) return erro(arquivo.erro());
  const std::string texto = serializar(v);
  auto escrito = plataforma::escrever_tudo(*arquivo, texto);
  auto descarregado = escrito ? plataforma::descarregar(*arquivo) : Feito<>(feito);
  auto fechado = plataforma::fechar(*arquivo);
  if (!escrito) return erro(tmp.string() + ": " + escrito.erro());
  if (!descarregado) return erro(tmp.string() + ": " + descarregado.erro());
  if (!fechado) return erro(tmp.string() + ": " + fechado.erro());
  if (auto r = plataforma::renomear_sobre(tmp, pasta / "verificado.json"); !r) return erro(r.erro());
  (void)plataforma::descarregar_pasta(pasta);
  return feito;
}

ManifestoVerificado para_manifesto(const Verificado& v) { return ManifestoVerificado{v.versao, v.exe, v.launcher, {}}; }

}  // namespace orvan::atualizacao
