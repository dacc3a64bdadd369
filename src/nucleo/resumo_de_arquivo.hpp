#pragma once
// The file digest: SHA-256 of a file read 1 MiB at a time, written as 64
// lower-case hexadecimal characters. Used by the update and by play.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "plataforma/arquivos.hpp"

namespace orvan {

inline constexpr size_t kPedacoDoResumo = 1048576;

// Opens the file for reading (shared with everyone), digests it, closes it.
Resultado<std::string> sha256_do_arquivo(const std::filesystem::path& caminho);
// Digests an open file from its current position to its end.
Resultado<std::string> sha256_do_aberto(plataforma::Arquivo arquivo);
// SHA-256 of bytes in memory, in the same form.
Resultado<std::string> sha256_dos_bytes(std::string_view bytes);

std::string em_hexadecimal(const uint8_t* bytes, size_t tamanho);

}  // namespace orvan
