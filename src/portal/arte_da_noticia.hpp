#pragma once
// The first news post's picture, fetched by the launcher and handed to the
// page as a "data:" URL (the page's content policy admits no other outside
// images). Any failure here only leaves the post without its picture.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "portal/cliente_do_portal.hpp"
#include "portal/endereco.hpp"

namespace orvan {

// The largest picture taken; memory for it never passes this.
inline constexpr size_t kTetoDaArte = 4194304;

// A media name the portal may serve under /media/news/: lower-case letters,
// digits, "-" and single dots, starting with a letter or digit, 1 to 90 bytes
// before a png, jpg, jpeg or webp extension.
bool nome_de_midia_aceito(std::string_view nome);

// The reply's own image type when it names one, else the one the accepted
// name's extension implies.
std::string tipo_da_midia(const std::optional<std::string>& tipo_de_conteudo, std::string_view nome);

// GET /media/news/<nome> from `origem` with the news command's client;
// nothing (after one "[noticias] " line) when the name is refused or the
// picture cannot be had whole within the cap.
std::optional<std::string> arte_da_noticia(ClienteDoPortal& cliente, const Url& origem, std::string_view nome);

}  // namespace orvan
