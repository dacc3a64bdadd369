#pragma once
// Files that others may read are replaced whole: the new text goes to a
// temporary file in the same folder, is flushed to the disk, and is renamed
// over the old file. A reader sees the old file or the new one, never half.
#include <filesystem>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan {

// Creates the destination's folder and its missing parents, writes `texto`
// to `temporario` (created or emptied), flushes and closes it, and renames it
// over `destino`, with the permission bits the old file had. On a failure the temporary file is deleted (errors of that
// deletion are ignored) and the error names the step's file. A destination
// without a folder is the error "caminho sem pasta".
Feito<> gravar_por_troca(const std::filesystem::path& destino, const std::filesystem::path& temporario,
                         std::string_view texto);

}  // namespace orvan
