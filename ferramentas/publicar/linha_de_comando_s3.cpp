/*
 * Builds the bucket destination from the parsed options and the environment, and finds or removes
 * executables that are no longer used. limpar opens its destination through abrir_destino_s3,
 * reads the live manifest, gathers its digests with digestos_nomeados and compares them with the
 * objects listed. A manifest that is absent, unreadable or names no digest stops it before
 * anything is listed or deleted.
 */
#include "linha_de_comando_s3.hpp"

#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "atualizacao/manifesto.hpp"

namespace orvan::publicar {
namespace {

using Json = nlohmann::json;

std::optional<std::string> opcao(const Opcoes& o, const std::string& nome) {
  auto i = o.find(nome);
  if (i == o.end()) return std::nullopt;
  return i->second;
}

// Nine digits at most keep stoull from overflowing, and the character test refuses signs and
// spaces, which stoull would accept.
Resultado<uint64_t> inteiro(const std::string& texto, const std::string& nome) {
  if (texto.empty() || texto.size() > 9 || texto.find_first_not_of("0123456789") != std::string::npos)
    return erro(nome + " nao e um inteiro sem sinal: " + texto);
  return std::stoull(texto);
}

// Where journals of unfinished uploads are kept between runs.
std::filesystem::path pasta_dos_diarios(const Ambiente& ambiente) {
  // The first variable that is set and not empty wins. This one is taken as the folder itself; the
  // others get a subfolder.
  if (auto e = ambiente("ORVAN_PUBLICAR_ESTADO"); e && !e->empty()) return *e;
  if (auto x = ambiente("XDG_STATE_HOME"); x && !x->empty()) return std::filesystem::path(*x) / "orvan-publicar";
  if (auto l = ambiente("LOCALAPPDATA"); l && !l->empty()) return std::filesystem::path(*l) / "orvan-publicar";
  if (auto h = ambiente("HOME"); h && !h->empty())
    return std::filesystem::path(*h) / ".local" / "state" / "orvan-publicar";
  // A relative path: resuming an upload then depends on running from the same working directory.
  return "orvan-publicar-estado";
}

// Walks the whole tree rather than known fields, so a digest in a field added later still protects
// its object from limpar.
void colher(const Json& j, std::set<std::string>& saida) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if (atualizacao::hex_minusculo_64(s)) saida.insert(s);
  } else if (j.is_structured()) {
    // Iterating a JSON object yields its values, so a digest must stand as a value, not as a key,
    // to be collected.
    for (const auto& filho : j) colher(filho, saida);
  }
}

}  // namespace

// Sorted and without duplicates. Text that does not parse gives an empty list, not an error, which
// is why limpar checks the manifest with Json::accept first.
std::vector<std::string> digestos_nomeados(const std::string& manifesto) {
  std::set<std::string> s;
  colher(Json::parse(manifesto, nullptr, false), s);
  return {s.begin(), s.end()};
}

Resultado<std::unique_ptr<DestinoS3>> abrir_destino_s3(const Opcoes& o, bool simular, Progresso& progresso) {
  auto local = ler_local_s3(opcao(o, "--destino").value_or(""));
  if (!local) return erro(local.erro());
  const Ambiente ambiente = ambiente_do_processo();
  auto configuracao = ler_configuracao_aws(ambiente, opcao(o, "--endpoint"));
  if (!configuracao) return erro(configuracao.erro());
  // Stays empty without --enderecamento, which keeps "not chosen" distinct from either style.
  std::optional<bool> estilo_caminho;
  if (auto e = opcao(o, "--enderecamento")) {
    if (*e != "caminho" && *e != "dominio") return erro("--enderecamento e caminho ou dominio, nao " + *e);
    estilo_caminho = *e == "caminho";
  }
  OpcoesDoEnvio envio;
  if (auto mib = opcao(o, "--parte-mib")) {
    auto n = inteiro(*mib, "--parte-mib");
    if (!n) return erro(n.erro());
    if (*n < 5) return erro("--parte-mib abaixo de 5, o minimo do S3");
    // MiB to bytes: 5 << 20 is 5242880, exactly kParteMinima.
    envio.tamanho_da_parte = *n << 20;
  }
  envio.pasta_dos_diarios = pasta_dos_diarios(ambiente);
  // Tests set the pause between tries; operators keep the default.
  if (auto pausa = ambiente("ORVAN_PUBLICAR_PAUSA_MS"); pausa && !pausa->empty()) {
    auto n = inteiro(*pausa, "ORVAN_PUBLICAR_PAUSA_MS");
    if (!n) return erro(n.erro());
    envio.tentativas.pausa = std::chrono::milliseconds(*n);
  }
  auto cliente = ClienteS3::criar(*configuracao, local->bucket, estilo_caminho);
  if (!cliente) return erro(cliente.erro());
  return std::make_unique<DestinoS3>(std::move(*cliente), local->prefixo, envio, simular, progresso);
}

int limpar(const Opcoes& o, bool apagar) {
  auto falhar = [](const std::string& texto) {
    std::cerr << "orvan-publicar: " << texto << "\n";
    return 1;
  };
  uint64_t dias = 7;
  if (auto d = opcao(o, "--dias")) {
    auto n = inteiro(*d, "--dias");
    if (!n) return falhar(n.erro());
    dias = *n;
  }
  Progresso progresso(std::cout, false);
  // simular is false even when only listing; `apagar` alone decides below whether objects are
  // removed.
  auto destino = abrir_destino_s3(o, false, progresso);
  if (!destino) return falhar(destino.erro());
  auto vivo = (*destino)->ler_vivo(kManifesto);
  if (!vivo) return falhar(vivo.erro());
  // Without the live manifest nothing can be known to be unused.
  if (!*vivo) return falhar("sem manifest.json em " + (*destino)->descricao() + "; nada a limpar");
  if (!Json::accept(**vivo)) return falhar("manifest.json publicado ilegivel; nada apagado");
  std::set<std::string> nomeados;
  // Built as whole keys, prefix included, to compare directly with the keys in the listing.
  for (const auto& d : digestos_nomeados(**vivo)) nomeados.insert((*destino)->prefixo() + "exe/" + d);
  // With an empty set every old object would look unused and be deleted.
  if (nomeados.empty()) return falhar("manifest.json publicado nao nomeia executavel algum; nada apagado");

  auto lista = (*destino)->listar_exe();
  if (!lista) return falhar(lista.erro());
  // The age limit also protects a publication in progress, whose executables are placed before the
  // manifest that names them. The default of 7 days is 168 hours back from now.
  const auto limite = std::chrono::system_clock::now() - std::chrono::hours(24 * dias);
  int falhas = 0;
  for (const auto& objeto : *lista) {
    if (nomeados.count(objeto.chave) || objeto.modificado > limite) continue;
    if (!apagar) {
      std::cout << "sem uso: " << objeto.chave << " (" << Progresso::bytes_legiveis(static_cast<double>(objeto.tamanho))
                << ")\n";
      continue;
    }
    // One failed deletion does not stop the rest; it is counted and makes the exit code 1.
    if (auto r = (*destino)->apagar(objeto.chave); !r) {
      std::cerr << "orvan-publicar: " << r.erro() << "\n";
      ++falhas;
      continue;
    }
    std::cout << "apagado: " << objeto.chave << "\n";
  }
  return falhas ? 1 : 0;
}

}  // namespace orvan::publicar
