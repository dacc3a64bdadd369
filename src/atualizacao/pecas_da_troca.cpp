#include "atualizacao/pecas_da_troca.hpp"

#include "lib/resumo_de_arquivo.hpp"

namespace orvan::atualizacao {

Resultado<std::string> medir_arquivo(const std::filesystem::path& arquivo) { return sha256_do_arquivo(arquivo); }

}  // namespace orvan::atualizacao
