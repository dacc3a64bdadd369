#pragma once
// The launcher's own replacement, inside an update run.
#include <optional>
#include <vector>

#include "atualizacao/arquivos_publicados.hpp"
#include "atualizacao/execucao_da_atualizacao.hpp"
#include "atualizacao/manifesto.hpp"

namespace orvan::atualizacao {

// True when the new launcher was started and this process is ending.
// `remendos`: the manifest's patches; one from this launcher's digest is tried
// before the whole download.
bool autoatualizar(const AmbienteDaAtualizacao& ambiente, const ContextoDaAtualizacao& contexto,
                   const std::optional<Exe>& launcher, const std::vector<Remendo>& remendos, const Enviar& enviar);

}  // namespace orvan::atualizacao
