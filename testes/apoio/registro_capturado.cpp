#include "registro_capturado.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/registro.hpp"

namespace orvan::teste {

std::filesystem::path pasta_temporaria_nova(std::string_view prefixo) {
  std::string modelo = (std::filesystem::temp_directory_path() / (std::string(prefixo) + "XXXXXX")).string();
  if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp falhou");
  return modelo;
}

RegistroCapturado::RegistroCapturado() : pasta_(pasta_temporaria_nova("orvan-registro-")) {
  registro_do_processo().definir_pasta(pasta_);
}

RegistroCapturado::~RegistroCapturado() {
  std::error_code ec;
  std::filesystem::remove_all(pasta_, ec);
}

std::string RegistroCapturado::bruto() const {
  std::ifstream f(pasta_ / "launcher.log", std::ios::binary);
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
