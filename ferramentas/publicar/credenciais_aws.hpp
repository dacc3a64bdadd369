#pragma once
// Where the tool finds the object store and its keys, read as the S3
// ecosystem's tools read them: the environment first, then the shared
// credentials and config files of the profile AWS_PROFILE names.
#include <functional>
#include <optional>
#include <string>

#include "base/resultado.hpp"

namespace orvan::publicar {

struct CredenciaisAws {
  std::string chave_de_acesso;
  std::string segredo;
  std::string token_de_sessao;  // empty for long-lived keys
};

struct ConfiguracaoAws {
  CredenciaisAws credenciais;
  std::string regiao;
  std::string endpoint;  // empty: the provider's own for the region
};

// Reads one environment variable; tests pass their own.
using Ambiente = std::function<std::optional<std::string>(const std::string&)>;
Ambiente ambiente_do_processo();

// The settings for a run. `endpoint_da_opcao` (--endpoint) wins over
// AWS_ENDPOINT_URL. The error names what is missing, never a secret.
Resultado<ConfiguracaoAws> ler_configuracao_aws(const Ambiente& ambiente,
                                                const std::optional<std::string>& endpoint_da_opcao);

// The value of `chave` in section `secao` of an INI text as the shared
// files write it ("[default]", "[profile x]", "chave = valor").
std::optional<std::string> valor_ini(const std::string& texto, const std::string& secao, const std::string& chave);

}  // namespace orvan::publicar
