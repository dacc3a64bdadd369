#include "atualizacao/manifesto.hpp"

#include "atualizacao/assinatura.hpp"
#include "atualizacao/leitura_estrita.hpp"
#include "lib/registro.hpp"

namespace orvan::atualizacao {

Json exe_para_json(const Exe& exe) {
  Json j = Json::object();
  j["versao"] = exe.versao;
  j["nome"] = exe.nome;
  j["sha256"] = exe.sha256;
  j["tamanho"] = exe.tamanho;
  return j;
}

Resultado<Exe> exe_de_json(const Json& valor) {
  Exe exe;
  if (valor.is_array()) {
    // Positional form: [versao, nome, sha256, tamanho].
    if (valor.size() != 4) return erro("invalid length " + std::to_string(valor.size()) + ", expected struct Exe with 4 elements");
    Json objeto = {{"versao", valor[0]}, {"nome", valor[1]}, {"sha256", valor[2]}, {"tamanho", valor[3]}};
    return exe_de_json(objeto);
  }
  if (auto o = exigir_objeto(valor, "struct Exe"); !o) return erro(o.erro());
  if (auto it = valor.find("versao"); it != valor.end()) {
    if (!it->is_string()) return erro("invalid type for `versao`, expected a string");
    exe.versao = it->get<std::string>();
  }
  auto nome = texto_obrigatorio(valor, "nome");
  if (!nome) return erro(nome.erro());
  auto sha = texto_obrigatorio(valor, "sha256");
  if (!sha) return erro(sha.erro());
  auto tamanho = inteiro_obrigatorio(valor, "tamanho");
  if (!tamanho) return erro(tamanho.erro());
  exe.nome = *nome;
  exe.sha256 = *sha;
  exe.tamanho = *tamanho;
  return exe;
}

bool exe_valido(const Exe& exe) { return !exe.nome.empty() && hex_minusculo_64(exe.sha256) && exe.tamanho > 0; }

std::string texto_do_erro(const ErroDoManifesto& e) {
  if (std::holds_alternative<ErroDeAssinatura>(e)) return kAssinaturaInvalida;
  if (auto* f = std::get_if<FormatoDesconhecido>(&e)) return "manifesto de formato " + std::to_string(f->formato) + " desconhecido";
  return std::get<ErroDeTexto>(e).texto;
}

Resultado<ManifestoVerificado, ErroDoManifesto> verificar_e_ler_manifesto(std::string_view chave_hex,
                                                                          std::string_view assinatura,
                                                                          std::string manifesto) {
  using R = Resultado<ManifestoVerificado, ErroDoManifesto>;
  auto texto = [](std::string t) -> R { return erro(ErroDoManifesto(ErroDeTexto{std::move(t)})); };

  if (!assinatura_confere(chave_hex, assinatura, manifesto)) return erro(ErroDoManifesto(ErroDeAssinatura{}));

  auto documento = ler_json_estrito(manifesto);
  if (!documento) return texto("manifesto sem formato legivel: " + documento.erro());
  const Json& raiz = *documento;
  if (auto o = exigir_objeto(raiz, "struct SoOFormato"); !o) return texto("manifesto sem formato legivel: " + o.erro());
  auto formato = inteiro_obrigatorio(raiz, "formato");
  if (!formato) return texto("manifesto sem formato legivel: " + formato.erro());
  if (*formato != 1) return erro(ErroDoManifesto(FormatoDesconhecido{*formato}));

  auto versao = texto_obrigatorio(raiz, "versao");
  if (!versao) return texto("manifesto ilegivel: " + versao.erro());
  auto it_exe = raiz.find("exe");
  if (it_exe == raiz.end()) return texto("manifesto ilegivel: missing field `exe`");
  auto exe = exe_de_json(*it_exe);
  if (!exe) return texto("manifesto ilegivel: " + exe.erro());

  ManifestoVerificado m;
  m.versao = *versao;
  m.exe = *exe;
  m.exe.versao = m.versao;
  if (m.versao.empty() || !exe_valido(m.exe)) return texto("manifesto sem versao ou com exe invalido");

  // A defective launcher block costs only the self-update, never the manifest.
  if (auto it = raiz.find("launcher"); it != raiz.end() && !it->is_null()) {
    auto launcher = exe_de_json(*it);
    if (!launcher || !exe_valido(*launcher)) {
      registrar("[atualizacao] bloco launcher invalido no manifesto; sem autoatualizacao");
    } else {
      m.launcher = *launcher;
      m.launcher->versao = m.versao;
    }
  }
  m.bytes = std::move(manifesto);
  return m;
}

std::optional<std::string> ler_dica(std::string_view bytes) {
  auto documento = ler_json_estrito(bytes);
  if (!documento || !documento->is_object()) return std::nullopt;
  auto sha = texto_obrigatorio(*documento, "manifesto_sha256");
  if (!sha || !hex_minusculo_64(*sha)) return std::nullopt;
  return *sha;
}

}  // namespace orvan::atualizacao
