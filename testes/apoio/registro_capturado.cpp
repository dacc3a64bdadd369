/*
 * Redirects the process log to a temporary folder for the object's lifetime and puts the earlier
 * folder, if there was one, back on destruction; the queries read the file again on each call, so
 * they see what was written since the last one.
 */
#include "registro_capturado.hpp"

#include <fstream>
#include <sstream>

#include "registro/registro.hpp"

namespace orvan::teste {

RegistroCapturado::RegistroCapturado() : anterior_(registro_do_processo().pasta()) {
  registro_do_processo().definir_pasta(pasta_.caminho());
}

RegistroCapturado::~RegistroCapturado() {
  if (anterior_) registro_do_processo().definir_pasta(*anterior_);
}

std::string RegistroCapturado::bruto() const {
  std::ifstream f(pasta_.caminho() / "launcher.log", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> RegistroCapturado::linhas() const {
  std::vector<std::string> r;
  std::istringstream s(bruto());
  std::string linha;
  while (std::getline(s, linha)) {
    // "2025-03-07 18:04:09Z [4312] message"
    auto fecha = linha.find("] ");
    // Cuts at the first "] ", so "[4312] a] b" gives "a] b"; a line without that mark is kept
    // whole.
    r.push_back(fecha == std::string::npos ? linha : linha.substr(fecha + 2));
  }
  return r;
}

bool RegistroCapturado::tem(std::string_view linha) const {
  for (const auto& l : linhas())
    if (l == linha) return true;
  return false;
}

size_t RegistroCapturado::quantas_com(std::string_view trecho) const {
  size_t n = 0;
  for (const auto& l : linhas())
    if (l.find(trecho) != std::string::npos) ++n;
  return n;
}

}  // namespace orvan::teste
