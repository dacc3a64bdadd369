#pragma once
// What the stand-in game asks of the system, one file per system.
#include <filesystem>
#include <string>

namespace orvan::jogo_demo {

std::filesystem::path caminho_proprio();  // empty when unknown
// A path that reads the bytes this process runs from; on POSIX still those
// bytes after a rename or delete of the file.
std::filesystem::path bytes_proprios();
unsigned long id_proprio();
// The inherited descriptors (POSIX), or empty where the system cannot list them.
std::string descritores_abertos();
// Where standard output (1) or error (2) goes: a path, a device name or "fechado".
std::string destino(int fluxo);
std::string ler_entrada_toda();
void fechar_entrada();
// A chosen crash: POSIX `sinal:N`, Windows `excecao:HEX`. Returns when the
// kind does not apply here or the signal's default is to go on.
void cair(const std::string& tipo, const std::string& valor);

}  // namespace orvan::jogo_demo
