/*
 * Compresses each test file's text with zlib into table entries that point into the file itself,
 * and builds the HTML that loads a script.
 */
#include "paginas_de_teste.hpp"

#include <zlib.h>

namespace orvan::casco_gtk {

std::vector<Recurso> tabela(std::vector<ArquivoDeTeste>& arquivos) {
  std::vector<Recurso> t;
  for (auto& a : arquivos) {
    a.z.resize(compressBound(a.texto.size()));
    // Holds the capacity going in; compress2 overwrites it with the compressed length.
    uLongf n = a.z.size();
    compress2(a.z.data(), &n, reinterpret_cast<const Bytef*>(a.texto.data()), a.texto.size(), 9);
    t.push_back({a.caminho.c_str(), a.tipo.c_str(), a.z.data(), static_cast<uint32_t>(n),
                 static_cast<uint32_t>(a.texto.size())});
  }
  return t;
}

// "main.js" becomes src="/main.js", so pass no leading slash.
std::string pagina(const char* script) {
  return std::string("<!doctype html><html><head><meta charset=utf-8><script type=module src=\"/") + script +
         "\"></script></head><body style=\"background:#7a1f12\"></body></html>";
}

}  // namespace orvan::casco_gtk
