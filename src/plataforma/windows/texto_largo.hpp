#pragma once
// UTF-16 at the Windows boundary, UTF-8 everywhere else: the one pair of
// conversions every Windows source uses.
#include <string>
#include <string_view>

namespace orvan::plataforma {

// Invalid sequences become U+FFFD in both directions.
std::wstring para_utf16(std::string_view utf8);
std::string para_utf8(std::wstring_view utf16);

// The system's text for a Windows error code (GetLastError), in UTF-8,
// without the trailing line break.
std::string texto_do_erro_windows(unsigned long codigo);

}  // namespace orvan::plataforma
