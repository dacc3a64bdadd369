/*
 * Gathers the keys, region and endpoint for one run, taking each setting from the environment
 * before the shared files. ler_configuracao_aws first settles the profile and the two file paths,
 * since the later lookups depend on them. Each file is read whole into text and searched by
 * valor_ini, and a file that cannot be opened counts as one with no settings. Missing keys or a
 * malformed region stop the run with an error, while a missing endpoint is left empty.
 */
#include "credenciais_aws.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/texto_ascii.hpp"

namespace orvan::publicar {
namespace {

// A variable set to an empty string counts as unset, so the search moves on to the next source.
std::optional<std::string> nao_vazio(const Ambiente& ambiente, const std::string& nome) {
  auto v = ambiente(nome);
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::string ler_se_existir(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string pasta_pessoal(const Ambiente& ambiente) {
  if (auto h = nao_vazio(ambiente, "HOME")) return *h;
  if (auto h = nao_vazio(ambiente, "USERPROFILE")) return *h;
  return {};
}

}  // namespace

Ambiente ambiente_do_processo() {
  return [](const std::string& nome) -> std::optional<std::string> {
    const char* v = std::getenv(nome.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

// The first match wins, and a section that appears twice is searched in both places. Only the
// first "=" splits a line, so "chave = ab=c=" gives "ab=c=".
std::optional<std::string> valor_ini(const std::string& texto, const std::string& secao, const std::string& chave) {
  std::istringstream linhas(texto);
  std::string linha;
  bool dentro = false;
  while (std::getline(linhas, linha)) {
    const std::string l(aparar_brancos(linha));
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    if (l.front() == '[') {
      // The test for "]" must come first: a line holding just "[" has size 1, and size - 2 would
      // wrap around.
      dentro = l.back() == ']' && aparar_brancos(std::string_view(l).substr(1, l.size() - 2)) == secao;
      continue;
    }
    if (!dentro) continue;
    const auto igual = l.find('=');
    if (igual == std::string::npos) continue;
    if (aparar_brancos(std::string_view(l).substr(0, igual)) == chave)
      return std::string(aparar_brancos(std::string_view(l).substr(igual + 1)));
  }
  return std::nullopt;
}

Resultado<ConfiguracaoAws> ler_configuracao_aws(const Ambiente& ambiente,
                                                const std::optional<std::string>& endpoint_da_opcao) {
  const std::string perfil = nao_vazio(ambiente, "AWS_PROFILE").value_or("default");
  const std::string pessoal = pasta_pessoal(ambiente);
  const std::string arquivo_de_credenciais =
      nao_vazio(ambiente, "AWS_SHARED_CREDENTIALS_FILE").value_or(pessoal + "/.aws/credentials");
  const std::string arquivo_de_configuracao = nao_vazio(ambiente, "AWS_CONFIG_FILE").value_or(pessoal + "/.aws/config");
  // The config file names a profile "profile x", except the default one.
  const std::string secao_da_configuracao = perfil == "default" ? perfil : "profile " + perfil;

  ConfiguracaoAws c;
  auto chave = nao_vazio(ambiente, "AWS_ACCESS_KEY_ID");
  auto segredo = nao_vazio(ambiente, "AWS_SECRET_ACCESS_KEY");
  // The environment's keys count only as a pair. With just one of them set, both come from the
  // file, so an id is never joined to another source's secret, and AWS_SESSION_TOKEN is ignored
  // too.
  if (chave && segredo) {
    c.credenciais = {*chave, *segredo, nao_vazio(ambiente, "AWS_SESSION_TOKEN").value_or("")};
  } else {
    const std::string texto = ler_se_existir(arquivo_de_credenciais);
    auto k = valor_ini(texto, perfil, "aws_access_key_id");
    auto s = valor_ini(texto, perfil, "aws_secret_access_key");
    if (!k || !s || k->empty() || s->empty())
      return erro("sem credenciais: defina AWS_ACCESS_KEY_ID e AWS_SECRET_ACCESS_KEY, ou o perfil \"" + perfil +
                  "\" em " + arquivo_de_credenciais);
    c.credenciais = {*k, *s, valor_ini(texto, perfil, "aws_session_token").value_or("")};
  }

  const std::string configuracao = ler_se_existir(arquivo_de_configuracao);
  if (auto r = nao_vazio(ambiente, "AWS_REGION"))
    c.regiao = *r;
  else if (auto r2 = nao_vazio(ambiente, "AWS_DEFAULT_REGION"))
    c.regiao = *r2;
  else
    c.regiao = valor_ini(configuracao, secao_da_configuracao, "region").value_or("us-east-1");
  // The us-east-1 default covers a missing key only: a "region =" line with nothing after it is
  // refused here, as is "US-East-1" for its capitals.
  if (c.regiao.empty() || c.regiao.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
    return erro("regiao invalida: " + c.regiao);

  // An option given as an empty string still wins, and leaves the endpoint empty.
  if (endpoint_da_opcao)
    c.endpoint = *endpoint_da_opcao;
  else if (auto e = nao_vazio(ambiente, "AWS_ENDPOINT_URL"))
    c.endpoint = *e;
  else
    c.endpoint = valor_ini(configuracao, secao_da_configuracao, "endpoint_url").value_or("");
  return c;
}

}  // namespace orvan::publicar
