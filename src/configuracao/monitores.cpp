/*
 * Finds the primary monitor's name, builds an entry per reported monitor, then moves the primary
 * ones to the front and numbers the result.
 */
#include "configuracao/monitores.hpp"

#include <algorithm>
#include <optional>

#include "configuracao/tabelas.hpp"

namespace orvan::configuracao {

std::vector<MonitorDaTela> lista_de_monitores(const std::vector<MonitorConectado>& conectados) {
  std::optional<std::string> principal;
  for (const auto& m : conectados)
    if (m.principal) {
      principal = m.nome;
      break;
    }
  std::vector<MonitorDaTela> lista;
  for (const auto& m : conectados) {
    MonitorDaTela d;
    d.device = m.nome;
    d.principal = principal && m.nome == *principal;
    d.largura = m.retangulo.largura;
    d.altura = m.retangulo.altura;
    d.nativa = std::string(melhor_resolucao(d.largura, d.altura));
    lista.push_back(std::move(d));
  }
  // Numbering has to follow this reordering. For A, B (primary), C the list becomes B, A, C,
  // numbered 1, 2, 3; with no primary the order stays as reported.
  std::stable_partition(lista.begin(), lista.end(), [](const MonitorDaTela& d) { return d.principal; });
  for (size_t i = 0; i < lista.size(); ++i) lista[i].numero = static_cast<uint32_t>(i + 1);
  return lista;
}

}  // namespace orvan::configuracao
