/*
 * Converts text between UTF-8 and UTF-16 with the Win32 calls and turns a Windows error code into
 * readable UTF-8. Each conversion asks the API twice: once without a buffer to learn the length,
 * once to fill a string of that size. The error text is fetched in UTF-16 and leaves through
 * para_utf8.
 */
#include "plataforma/windows/texto_largo.hpp"

#include <windows.h>

namespace orvan::plataforma {

std::wstring para_utf16(std::string_view utf8) {
  // The API fails on a length of 0, so empty input returns before it.
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring saida(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), saida.data(), n);
  return saida;
}

std::string para_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string saida(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), saida.data(), n, nullptr, nullptr);
  return saida;
}

std::string texto_do_erro_windows(unsigned long codigo) {
  wchar_t buf[512];
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codigo, 0, buf,
                             static_cast<DWORD>(std::size(buf)), nullptr);
  while (n > 0 && (buf[n - 1] == L'\n' || buf[n - 1] == L'\r' || buf[n - 1] == L' ' || buf[n - 1] == L'.')) --n;
  // Zero here means no system text was found, or the loop above stripped all of it; code 5 would
  // then give "erro 5".
  if (n == 0) return "erro " + std::to_string(codigo);
  return para_utf8(std::wstring_view(buf, n)) + " (" + std::to_string(codigo) + ")";
}

}  // namespace orvan::plataforma
