#pragma once
// A file written whole or not at all: a temporary name beside it, flushed,
// then renamed over it.
#include <filesystem>
#include <string_view>

#include "base/resultado.hpp"

namespace orvan::publicar {

Feito<> gravar_atomico(const std::filesystem::path& destino, std::string_view dados);

}  // namespace orvan::publicar
