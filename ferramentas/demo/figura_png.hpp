#pragma once
// The news pictures of the demo portal, drawn in code: no picture file is
// committed, and none comes from anywhere else.
#include <string>

namespace orvan::demo {

// A 640x360 PNG: a sky gradient in the post's hue, a sun and hills.
// `tom` picks the palette (0, 1, 2, ...).
std::string figura_da_noticia(int tom);

}  // namespace orvan::demo
