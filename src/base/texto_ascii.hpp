#pragma once
// Small ASCII text helpers for protocol and file syntax (header names, host
// names, executable names): no locale is involved.
#include <string_view>

namespace orvan {

constexpr char minuscula_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool igual_sem_caixa_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (minuscula_ascii(a[i]) != minuscula_ascii(b[i])) return false;
  return true;
}

constexpr bool comeca_sem_caixa_ascii(std::string_view s, std::string_view prefixo) {
  return s.size() >= prefixo.size() && igual_sem_caixa_ascii(s.substr(0, prefixo.size()), prefixo);
}

// Spaces and tabs off both ends.
constexpr std::string_view aparar_espacos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Spaces, tabs and line ends off both ends.
constexpr std::string_view aparar_brancos(std::string_view s) {
  auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && branco(s.front())) s.remove_prefix(1);
  while (!s.empty() && branco(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace orvan
