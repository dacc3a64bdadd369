#pragma once
// Random values for the demo portal's sessions, tickets and codes.
#include <cstddef>
#include <string>

namespace orvan::demo {

// `bytes` random bytes as lower-case hexadecimal.
std::string hex_aleatorio(size_t bytes);
// `bytes` random bytes in URL-safe Base64 without padding.
std::string base64url_aleatorio(size_t bytes);
std::string base64url(const std::string& bytes);

}  // namespace orvan::demo
