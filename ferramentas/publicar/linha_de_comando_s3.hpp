#pragma once
// The bucket side of the command line: the destination from --destino,
// --endpoint, --enderecamento and --parte-mib with the environment, and the
// limpar command.
#include <map>
#include <memory>
#include <string>

#include "destino_s3.hpp"

namespace orvan::publicar {

using Opcoes = std::map<std::string, std::string>;

// The options publicar and limpar take for a bucket.
inline const char* const kOpcoesDoBucket[] = {"--destino", "--endpoint", "--enderecamento", "--parte-mib"};

Resultado<std::unique_ptr<DestinoS3>> abrir_destino_s3(const Opcoes& o, bool simular, Progresso& progresso);

// Lists the exe/ objects that the live manifest does not name (nor any
// patch it lists) and older than --dias (default 7); --apagar removes them.
int limpar(const Opcoes& o, bool apagar);

// Every digest a manifest names, wherever it stands in it: the executables,
// and any patch it lists.
std::vector<std::string> digestos_nomeados(const std::string& manifesto);

}  // namespace orvan::publicar
