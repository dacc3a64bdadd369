#pragma once
// Applying a published patch: a zstd frame made with the installed
// executable as its reference, decoded into a new file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/resultado.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan::atualizacao {

// The largest reference window a patch may ask for (2 GiB).
inline constexpr int kJanelaMaximaDoRemendo = 31;

// Decodes the single frame in `remendo` (an open file, read from its start)
// against the file at `antigo` (mapped, never read into memory) into `saida`,
// which it sizes to `tamanho` first. Stops as soon as the output would pass
// `tamanho`. Answers the output's SHA-256 (64 lower-case hex) once the frame
// has ended with exactly `tamanho` bytes, or the failure's text. The caller
// flushes `saida`.
Resultado<std::string> aplicar_remendo(const std::filesystem::path& antigo, plataforma::Arquivo remendo,
                                       plataforma::Arquivo saida, uint64_t tamanho);

}  // namespace orvan::atualizacao
