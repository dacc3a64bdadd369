#pragma once
// The little of XML the S3 answers need: the text of every element of a
// name (<Code>, <UploadId>, <Key>...), entities decoded. The store's answers
// are flat enough that nesting is read from the order of the elements.
#include <string>
#include <string_view>
#include <vector>

namespace orvan::publicar {

// The text of each <nome>...</nome> in `xml`, in order. An element with
// attributes or left open is skipped; a text with an unknown entity keeps it.
std::vector<std::string> textos_xml(std::string_view xml, std::string_view nome);

// The raw inner text of each <nome>...</nome>, entities left as they are:
// for elements that hold others (<Contents>).
std::vector<std::string_view> blocos_xml(std::string_view xml, std::string_view nome);

// The first of them, or empty.
std::string texto_xml(std::string_view xml, std::string_view nome);

// `texto` with &, <, >, " and ' written as entities.
std::string escapar_xml(std::string_view texto);

}  // namespace orvan::publicar
