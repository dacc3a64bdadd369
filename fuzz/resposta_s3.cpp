// The publisher's reader of the object store's XML answers on arbitrary
// bytes: each text found lies inside the input's bytes (decoded, never
// longer), the blocks are substrings of the input, and escaping a text and
// reading it back gives the text again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xml_s3.hpp"

namespace {

using namespace orvan::publicar;

void falhar(const char* porque) {
  std::fprintf(stderr, "propriedade violada: %s\n", porque);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view xml(reinterpret_cast<const char*>(dados), tamanho);
  for (const char* nome : {"Code", "Key", "Contents", "UploadId"}) {
    const auto blocos = blocos_xml(xml, nome);
    const auto textos = textos_xml(xml, nome);
    if (blocos.size() != textos.size()) falhar("blocos e textos em numero diferente");
    for (size_t i = 0; i < blocos.size(); ++i) {
      if (blocos[i].data() < xml.data() || blocos[i].data() + blocos[i].size() > xml.data() + xml.size())
        falhar("bloco fora da entrada");
      if (textos[i].size() > blocos[i].size()) falhar("texto decodificado mais longo que o bloco");
    }
  }
  // Any text, escaped into an element, reads back as itself.
  const std::string texto(xml);
  const std::string envolto = "<Key>" + escapar_xml(texto) + "</Key>";
  if (texto_xml(envolto, "Key") != texto) falhar("escapar e ler de volta mudou o texto");
  return 0;
}
